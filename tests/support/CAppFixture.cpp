#include "CAppFixture.h"

#include "core/CProfile.h"

#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

CAppFixture::CAppFixture() {
    if (const char* tz = std::getenv("TZ")) {
        m_hadTz = true;
        m_savedTz = tz;
    }
    setenv("TZ", "UTC0", 1);
    tzset();
    mkdir(dir.File("program").c_str(), 0755);
    host.SetNow(At("2026-06-09 14:03:05"));
}

CAppFixture::~CAppFixture() {
    if (m_hadTz)
        setenv("TZ", m_savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

std::chrono::system_clock::time_point CAppFixture::At(const char* text) {
    std::tm tm{};
    strptime(text, "%Y-%m-%d %H:%M:%S", &tm);
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

CStartOptions CAppFixture::Options() const {
    CStartOptions options;
    options.programFolder = dir.File("program");
    options.dataDir = dir.File("data");
    options.lockFilePath = dir.File("Tarvex.mtx");
    return options;
}

bool CAppFixture::Start() {
    app = std::make_unique<CTarvexApp>(host, Options());
    return app->InitInstance();
}
