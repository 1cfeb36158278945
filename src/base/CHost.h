#pragma once

#include <chrono>
#include <functional>
#include <string>

// What the acquisition core needs from the program that hosts it: the Qt main
// window, the console, or a scripted host in the tests. The core never calls a
// toolkit directly; everything it shows, asks or plays goes through here.
//
// Threads: Post() and Now() may be called from any thread. Everything else is
// called on the window thread only, and the host calls back (tasks, timers) on
// that same thread.
//
// A worker thread reaches the window thread in one of two ways: Post() for an
// event (a box's connection changed, the link's state), or a CWindowQueue for
// a stream that may run at thousands a second (log lines, detection rows,
// answers from the race software), which the window thread drains on its
// tick, a repeating timer of the core, rather than being woken per item.
class CHost {
public:
    enum class EIcon { Information, Exclamation, Error, Question };

    virtual ~CHost() = default;

    // Runs `task` later on the window thread, after every task posted before it.
    virtual void Post(std::function<void()> task) = 0;

    // Starts (or restarts) the repeating timer `id`; each tick calls the timer
    // handler on the window thread until StopTimer(id).
    virtual void StartTimer(int id, int periodMs) = 0;
    virtual void StopTimer(int id) = 0;

    virtual void ShowMessage(const std::string& text, EIcon icon) = 0;
    // A Yes/No question; true for Yes.
    virtual bool AskQuestion(const std::string& text) = 0;
    // Plays one of the embedded sound resources asynchronously; a new sound
    // replaces the one playing.
    virtual void PlaySound(int resource) = 0;
    // Creates the speech object now; false when there is no voice, and then
    // nothing is ever spoken.
    virtual bool CreateVoice() = 0;
    // Speaks `text` asynchronously, after the texts spoken before it.
    virtual void Speak(const std::string& text) = 0;

    virtual bool IsCtrlHeld() = 0;
    virtual bool IsScrollLockOn() = 0;

    // Wall-clock time; tests move it by hand.
    virtual std::chrono::system_clock::time_point Now() { return std::chrono::system_clock::now(); }

    void SetTimerHandler(std::function<void(int)> handler) { m_timerHandler = std::move(handler); }

protected:
    void FireTimer(int id) {
        if (m_timerHandler) m_timerHandler(id);
    }

private:
    std::function<void(int)> m_timerHandler;
};
