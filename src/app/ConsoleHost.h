#pragma once

#include "core/CHost.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>

// The console's window thread: the thread that calls Run() drains posted
// tasks and fires timers until Quit(). Messages, questions, sounds and speech
// become lines on standard output; questions are answered Yes.
class CConsoleHost final : public CHost {
public:
    CConsoleHost(std::FILE* out, bool speech) : m_out(out), m_speech(speech) {}

    void Post(std::function<void()> task) override;
    void StartTimer(int id, int periodMs) override;
    void StopTimer(int id) override;
    void ShowMessage(const std::string& text, EIcon icon) override;
    bool AskQuestion(const std::string& text) override;
    void PlaySound(int resource) override;
    void Speak(const std::string& text) override;
    bool IsCtrlHeld() override { return false; }
    // With --speech the console speaks as if Scroll Lock stayed on.
    bool IsScrollLockOn() override { return m_speech; }

    // Prints one event line: `tag` then the text with its line breaks escaped.
    void PrintLine(const std::string& tag, const std::string& text);

    void Run();
    void Quit();

private:
    using SteadyClock = std::chrono::steady_clock;
    struct CTimer {
        std::chrono::milliseconds period;
        SteadyClock::time_point due;
    };

    std::FILE* const m_out;
    const bool m_speech;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_posted;
    bool m_quit = false;
    std::map<int, CTimer> m_timers;  // window thread only
};
