#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

class CConsoleHost;
class CLog;

// How console lines wait for an operation that a line started and that goes
// on after it returned (an export on demand, an FTP listing or download, an
// import's search, merge or save): meanwhile `status`, `disconnect` and
// `quit` answer at once, and every other line waits, in input order, until
// the operation ends, as the window's other commands wait behind its modal
// dialog. `quit` cuts the operation short and drops the waiting lines: a
// script that wants an operation's end waits for its last line before it
// types `quit`. Stop signals never wait either. Window thread only.
class CConsoleWaitRule final {
public:
    // `execute` runs a line that waited.
    CConsoleWaitRule(CConsoleHost& host, std::function<void(const std::string&)> execute);

    // An operation started; `what` names it in the log when lines waiting
    // for it are dropped at exit ("FTP", "the export", "the import").
    void Begin(std::string what);
    // It ended: the waiting lines run, one per posted task, until one of
    // them starts the next operation.
    void End();
    bool IsRunning() const { return m_running; }

    // True when the line of `words` must wait; it then runs later.
    bool Defer(const std::string& line, const std::vector<std::string>& words);
    // At exit: the waiting lines are dropped, said in `log`.
    void DropAtExit(CLog& log);

private:
    void Resume();

    CConsoleHost& m_host;
    const std::function<void(const std::string&)> m_execute;
    bool m_running = false;
    std::string m_what;
    // The line that waited runs now: it does not wait again.
    bool m_resuming = false;
    std::deque<std::string> m_waiting;
};
