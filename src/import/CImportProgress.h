#pragma once

#include <string>

// What a long import step tells the operator while it runs: the progress
// window of the search, the merge and the save. The window shows it, the
// console prints it, the tests record it.
class CImportProgress {
public:
    virtual ~CImportProgress() = default;

    // The window opens with its title and first text.
    virtual void Begin(const std::string& title, const std::string& text) = 0;
    // A new text; false when the operator cancelled, and the step stops.
    virtual bool Step(const std::string& text) = 0;
    // The window closes.
    virtual void End() = 0;
};

// The search's progress and its log: every line the import dialog's log
// receives.
class CImportSink : public CImportProgress {
public:
    virtual void Log(const std::string& line) = 0;
};
