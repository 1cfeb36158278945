#include "console/CConsoleWaitRule.h"

#include "base/CLog.h"
#include "console/ConsoleHost.h"

namespace {

// The lines an operator needs while a long operation runs: to see where
// things stand, to let the boxes go, to leave.
bool AnswersAtOnce(const std::vector<std::string>& words) {
    return !words.empty() &&
           (words[0] == "status" || words[0] == "disconnect" || words[0] == "quit");
}

}  // namespace

CConsoleWaitRule::CConsoleWaitRule(CConsoleHost& host,
                                   std::function<void(const std::string&)> execute)
    : m_host(host), m_execute(std::move(execute)) {}

void CConsoleWaitRule::Begin(std::string what) {
    m_running = true;
    m_what = std::move(what);
}

void CConsoleWaitRule::End() {
    m_running = false;
    // The operation's own call may still be on the stack: the lines run once
    // it returned.
    if (!m_waiting.empty()) m_host.Post([this] { Resume(); });
}

bool CConsoleWaitRule::Defer(const std::string& line, const std::vector<std::string>& words) {
    if (m_resuming || (!m_running && m_waiting.empty()) || AnswersAtOnce(words)) return false;
    m_waiting.push_back(line);
    return true;
}

// One waiting line per posted task, so that a `quit` among them ends the
// host's loop before the lines after it.
void CConsoleWaitRule::Resume() {
    if (m_running || m_waiting.empty()) return;
    const std::string line = m_waiting.front();
    m_waiting.pop_front();
    m_resuming = true;
    m_execute(line);
    m_resuming = false;
    if (!m_running && !m_waiting.empty()) m_host.Post([this] { Resume(); });
}

void CConsoleWaitRule::DropAtExit(CLog& log) {
    if (!m_waiting.empty())
        log.Log(0, "## " + std::to_string(m_waiting.size()) + " command(s) waiting for " + m_what +
                       " dropped at exit");
    m_waiting.clear();
}
