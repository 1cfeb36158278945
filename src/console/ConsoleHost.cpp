#include "console/ConsoleHost.h"

#include "audio/CSoundBoard.h"
#include "base/CLog.h"

void CConsoleHost::Post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_posted.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void CConsoleHost::StartTimer(int id, int periodMs) {
    const std::chrono::milliseconds period(periodMs);
    m_timers[id] = CTimer{period, SteadyClock::now() + period};
}

void CConsoleHost::StopTimer(int id) { m_timers.erase(id); }

void CConsoleHost::ShowMessage(const std::string& text, EIcon) { PrintLine("[Message] ", text); }

bool CConsoleHost::AskQuestion(const std::string& text) {
    PrintLine("[Question] ", text + " -> Yes");
    return true;
}

void CConsoleHost::PlaySound(int resource) {
    PrintLine("[Sound] ", std::to_string(resource));
    if (m_board) m_board->PlayResource(resource);
}

// The console's voice is its "[Speak]" line: it exists even when the sound
// board has none, so that scripts see the same lines on every machine.
bool CConsoleHost::CreateVoice() {
    if (m_board) m_board->CreateVoice();
    return true;
}

void CConsoleHost::Speak(const std::string& text) {
    PrintLine("[Speak] ", text);
    if (m_board) m_board->Speak(text);
}

void CConsoleHost::PrintLine(const std::string& tag, const std::string& text) {
    // The rows are also in the incoming file and the status; everything else
    // may be the only trace the operator gets.
    const bool droppable = tag == "[Detections] " || tag == "[Summary] ";
    m_output.Write(tag + EscapeLineBreaks(text) + "\n", droppable);
}

void CConsoleHost::Quit() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
}

void CConsoleHost::Run() {
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (!m_posted.empty()) {
            auto task = std::move(m_posted.front());
            m_posted.pop_front();
            lock.unlock();
            task();
            lock.lock();
            continue;
        }
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (next == m_timers.end() || it->second.due < next->second.due) next = it;
        if (next == m_timers.end()) {
            m_wake.wait(lock);
            continue;
        }
        if (m_wake.wait_until(lock, next->second.due) == std::cv_status::timeout) {
            // A tick that came late does not queue up several ticks.
            next->second.due = std::max(next->second.due + next->second.period, SteadyClock::now());
            const int id = next->first;
            lock.unlock();
            FireTimer(id);
            lock.lock();
        }
    }
}
