#pragma once

#include "audio/CAudioOutput.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The program's sounds and voice as the hosts use them: the embedded wave
// resources and spoken texts, through one audio output. Called on the window
// thread; nothing here waits on the device or on a synthesis.
//
// Speech thread: started by the first CreateVoice() that succeeds; it waits
// for texts, synthesizes each (a few milliseconds for a name) and queues the
// samples on the output. The destructor cancels a synthesis under way.
class CSoundBoard final {
public:
    using LogLine = CAudioOutput::LogLine;

    // `device` as for CAudioOutput ("default" in the program). `log` gets one
    // line per failure (no device, no voice), from any thread.
    CSoundBoard(std::string device, LogLine log, CAudioOutput::CObserver observer = {});
    ~CSoundBoard();
    CSoundBoard(const CSoundBoard&) = delete;
    CSoundBoard& operator=(const CSoundBoard&) = delete;

    // Plays embedded sound `resource` in place of the sound playing; false,
    // playing nothing, when the program has no such sound.
    bool PlayResource(int resource);

    // Makes the voice ready now; false, logged once, when there is none.
    bool CreateVoice();
    // Speaks `text` after the texts before it; nothing without a voice.
    void Speak(const std::string& text);

private:
    void RunSpeech();

    const LogLine m_log;
    std::map<int, std::shared_ptr<const CAudioClip>> m_clips;
    CAudioOutput m_output;
    bool m_hasVoice = false;            // window thread only
    bool m_voiceFailureLogged = false;  // window thread only

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::string> m_texts;
    bool m_stop = false;
    std::atomic<bool> m_cancel{false};
    std::thread m_speechThread;
};
