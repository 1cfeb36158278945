#pragma once

#include "audio/CAudioClip.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct _snd_pcm;

// Plays clips on an ALSA device from a thread of its own, so that no caller
// (the window thread above all) ever waits on the device. Two sources are
// mixed into one stream:
// - the sound: a new one replaces the one playing at once (what the device
//   still holds is dropped);
// - speech: texts play one after the other, and a sound plays over them
//   without cutting them (speech the drop discarded is written again).
//
// The device is opened with the first clip. When it cannot be (no sound card,
// an unknown name) or fails later, that is logged once, and clips are then
// dropped on arrival for kRetryDelay; the next clip after that tries the
// device again without logging, and a success rearms the report.
//
// The thread waits on a condition variable, which a new clip or a stop
// wakes; while the device's buffer is full it looks again every kWaitSlice.
// A stop (the destructor) ends it at once, or after an opening under way.
class CAudioOutput final {
public:
    using LogLine = std::function<void(const std::string&)>;

    enum class EEnd {
        Completed,  // every frame was handed to the device
        Replaced,   // a newer sound took its place, or the speech queue overflowed
        Failed,     // the device could not be opened or failed
        Stopped,    // the output was destroyed first
    };
    // What becomes of each clip, for tests. Called on the audio thread with no
    // lock held; `written` after each write, with the frames written so far.
    struct CObserver {
        std::function<void(std::uint64_t serial, std::size_t framesDone)> written;
        std::function<void(std::uint64_t serial, EEnd end)> ended;
    };

    static constexpr unsigned kRate = 22050;
    // Speech waiting behind the clip being spoken; beyond it the oldest goes,
    // as a late announcement is worth less than the next one.
    static constexpr std::size_t kMaxWaitingSpeech = 8;
    static constexpr std::chrono::seconds kRetryDelay{30};
    static constexpr std::chrono::milliseconds kWaitSlice{10};

    // `device` is an ALSA PCM name ("default", "null", "hw:0"...). `log` gets
    // the failure line, on the audio thread.
    CAudioOutput(std::string device, LogLine log, CObserver observer = {});
    ~CAudioOutput();
    CAudioOutput(const CAudioOutput&) = delete;
    CAudioOutput& operator=(const CAudioOutput&) = delete;

    // Each returns the clip's serial number (from 1), or 0 when the clip was
    // dropped on arrival (empty, or the device is known to be missing).
    std::uint64_t PlaySound(std::shared_ptr<const CAudioClip> clip);
    std::uint64_t QueueSpeech(std::shared_ptr<const CAudioClip> clip);

private:
    struct CSource {
        std::shared_ptr<const CAudioClip> clip;  // at kRate
        std::uint64_t serial = 0;
        std::size_t position = 0;      // frames handed to the device
        std::size_t sincePrepare = 0;  // of those, since the stream last restarted
        std::size_t Remaining() const { return clip->samples.size() - position; }
    };
    struct CEnded {
        std::uint64_t serial;
        EEnd end;
    };
    struct CPcmCloser {
        void operator()(_snd_pcm* pcm) const;
    };
    using Clock = std::chrono::steady_clock;

    bool Accepting() const;
    static std::shared_ptr<const CAudioClip> AtOutputRate(std::shared_ptr<const CAudioClip> clip);
    void Run();
    bool TakeWork();  // under m_mutex; true when a new sound arrived
    bool EnsureOpen();
    void Restart();
    bool WriteChunk();
    void PlayOut(std::unique_lock<std::mutex>& lock);
    void StopStream();
    void EndAll(EEnd end);
    void Silence(const std::string& line);
    void Report();

    const std::string m_device;
    const LogLine m_log;
    const CObserver m_observer;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::optional<CSource> m_newSound;
    std::deque<CSource> m_waitingSpeech;
    std::uint64_t m_lastSerial = 0;
    std::vector<CEnded> m_droppedWaiting;  // clips that never reached the thread
    // Clips are dropped on arrival before this time (steady clock ticks).
    std::atomic<Clock::rep> m_silentUntil{0};

    // Audio thread only.
    std::unique_ptr<_snd_pcm, CPcmCloser> m_pcm;
    std::optional<CSource> m_sound;
    std::optional<CSource> m_speech;
    std::size_t m_framesInStream = 0;  // written since the stream was last prepared
    bool m_failureReported = false;
    std::vector<CEnded> m_ended;  // to report once no lock is held
    std::vector<std::int32_t> m_sum;
    std::vector<std::int16_t> m_mix;

    std::thread m_thread;  // last: starts once everything above exists
};
