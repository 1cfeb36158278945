#pragma once

#include <string>

class CLog;
class CMainView;

// The log window's rules: lines are shown by the view; this keeps their count
// and trims the oldest ones in blocks so the list never grows past its limit.
// Window thread only.
class CLogWindow {
public:
    static constexpr int kMaxLines = 8000;
    static constexpr int kPurgeLines = 2000;

    CLogWindow(CLog& log, CMainView& view) : m_log(log), m_view(view) {}

    void Append(const std::string& line);
    void Clear();
    int LineCount() const { return m_lineCount; }

private:
    CLog& m_log;
    CMainView& m_view;
    int m_lineCount = 0;
};

// The entries of the log-level combo box, in display order.
struct CLogLevelChoice {
    const char* text;
    int level;
};
inline constexpr CLogLevelChoice kLogLevelChoices[] = {
    {"  0    [Minimum]", 0}, {" 25   [Low]", 25},     {" 50   [Medium]", 50},
    {" 75   [High]", 75},    {"100  [Maximum]", 100},
};
inline constexpr int kLogLevelChoiceCount = 5;

// Index of the choice whose level is `level`, or -1.
int LogLevelChoiceIndex(int level);
