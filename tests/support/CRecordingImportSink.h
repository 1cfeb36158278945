#pragma once

#include "import/CImportProgress.h"

#include <algorithm>
#include <string>
#include <vector>

// An import's log lines and progress steps, kept for a test to read; it
// cancels at the step `stepsBeforeCancel` when that is set.
class CRecordingImportSink final : public CImportSink {
public:
    void Log(const std::string& line) override { lines.push_back(line); }
    void Begin(const std::string& title, const std::string& text) override {
        steps.push_back(title + ": " + text);
    }
    bool Step(const std::string& text) override {
        steps.push_back(text);
        return --stepsBeforeCancel != 0;
    }
    void End() override { steps.push_back("end"); }

    bool Has(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::vector<std::string> lines;
    std::vector<std::string> steps;
    int stepsBeforeCancel = -1;
};
