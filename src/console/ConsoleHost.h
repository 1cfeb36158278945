#pragma once

#include "base/CHost.h"
#include "console/ConsoleOutput.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>

class CSoundBoard;

// The console's window thread: the thread that calls Run() drains posted
// tasks and fires timers until Quit(). Messages, questions, sounds and speech
// become lines on standard output; questions are answered Yes. Sounds and
// speech are also played through the sound board when one is given.
class CConsoleHost final : public CHost {
public:
    CConsoleHost(std::FILE* out, bool speech) : m_output(out), m_speech(speech) {}

    // Window thread; null (the default) only prints. The board must stay
    // alive while the core may still play through the host.
    void SetSoundBoard(CSoundBoard* board) { m_board = board; }

    void Post(std::function<void()> task) override;
    void StartTimer(ETimer id, int periodMs) override;
    void StopTimer(ETimer id) override;
    void ShowMessage(const std::string& text, EIcon icon) override;
    bool AskQuestion(const std::string& text) override;
    void PlaySound(ESound sound) override;
    bool CreateVoice() override;
    void Speak(const std::string& text) override;
    bool IsCtrlHeld() override { return false; }
    // With --speech the console speaks as if Scroll Lock stayed on.
    bool IsScrollLockOn() override { return m_speech; }

    // Prints one event line: `tag` then the text with its control bytes
    // escaped. "[Detections] " and "[Summary] " rows may be left out while
    // nobody reads standard output; no other line is.
    void PrintLine(const std::string& tag, const std::string& text);
    // A console command's refusal: an "[Error] " line.
    void Refuse(const std::string& text) { PrintLine("[Error] ", text); }
    // Writes what still waits for the reader, waiting at most `limit`.
    void FinishOutput(std::chrono::milliseconds limit = CConsoleOutput::kFinishLimit) {
        m_output.Finish(limit);
    }
    size_t BufferedOutputBytes() const { return m_output.BufferedBytes(); }
    // For a loop other than Run() that batches the output as Run() does.
    CConsoleOutput& Output() { return m_output; }

    void Run();
    void Quit();

private:
    using SteadyClock = std::chrono::steady_clock;
    struct CTimer {
        std::chrono::milliseconds period;
        SteadyClock::time_point due;
    };

    CConsoleOutput m_output;
    const bool m_speech;
    CSoundBoard* m_board = nullptr;  // window thread only
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_posted;
    bool m_quit = false;
    std::map<ETimer, CTimer> m_timers;  // window thread only
};
