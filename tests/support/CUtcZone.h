#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

// Local time fixed to UTC for the life of the object, the previous zone put
// back afterwards. Set explicitly even where a result would not depend on it:
// with TZ unset the C library reloads its zone state on every conversion,
// which ThreadSanitizer reports as a race between box threads (the library's
// own lock is invisible to it).
class CUtcZone {
public:
    CUtcZone() {
        if (const char* tz = std::getenv("TZ")) {
            m_hadTz = true;
            m_savedTz = tz;
        }
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    ~CUtcZone() {
        if (m_hadTz)
            setenv("TZ", m_savedTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    CUtcZone(const CUtcZone&) = delete;
    CUtcZone& operator=(const CUtcZone&) = delete;

private:
    std::string m_savedTz;
    bool m_hadTz = false;
};
