/*
 * Keeps a count beside the view's log lines, drops the oldest block when there are too many, and
 * maps log levels to combo-box choices.
 */
#include "base/CLogWindow.h"

#include "base/CLog.h"
#include "base/CMainView.h"

void CLogWindow::Append(const std::string& line) {
    m_view.AppendLogLine(line);
    ++m_lineCount;
    if (m_lineCount > kMaxLines) {
        m_log.LogFileF("Purge Log Window content...");
        // With 8000 lines shown, the next line makes 8001, so 2000 are dropped and 6001 remain.
        m_view.RemoveFirstLogLines(kPurgeLines);
        m_lineCount -= kPurgeLines;
        m_log.LogFileF("Purge Log Window done");
    }
}

void CLogWindow::Clear() {
    m_view.ClearLogLines();
    m_lineCount = 0;
}

int LogLevelChoiceIndex(int level) {
    for (int i = 0; i < kLogLevelChoiceCount; ++i)
        if (kLogLevelChoices[i].level == level) return i;
    return -1;
}
