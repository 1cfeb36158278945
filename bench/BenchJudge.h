#pragma once

#include <cstdio>
#include <string>
#include <vector>

inline const char* Verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

// Prints each target of a benchmark with its verdict and remembers the
// misses, so that a run that misses one ends with a failing exit status and
// names, on standard error, what missed.
class CBenchJudge final {
public:
    explicit CBenchJudge(const char* program) : m_program(program) {}

    void Target(const char* figure, double value, const char* relation, double limit,
                const char* unit, bool pass) {
        char text[256];
        std::snprintf(text, sizeof text, "%s %.2f %s, limit %s %.2f %s", figure, value, unit,
                      relation, limit, unit);
        Record(text, pass);
    }
    void AtMost(const char* figure, double value, double limit, const char* unit) {
        Target(figure, value, "<=", limit, unit, value <= limit);
    }
    void Check(const std::string& what, bool pass) { Record(what, pass); }

    // 0 when every target was met; otherwise 1, after naming each miss.
    int ExitStatus() const {
        for (const std::string& failure : m_failures)
            std::fprintf(stderr, "%s: FAIL: %s\n", m_program, failure.c_str());
        return m_failures.empty() ? 0 : 1;
    }

private:
    void Record(const std::string& text, bool pass) {
        std::printf("target: %s  %s\n", text.c_str(), Verdict(pass));
        if (!pass) m_failures.push_back(text);
    }

    const char* m_program;
    std::vector<std::string> m_failures;
};
