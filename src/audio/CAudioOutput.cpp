/*
 * Plays at most two clips at once on an ALSA device, from one worker thread. The "sound" is
 * replaced by each new sound, while speech is queued up to kMaxWaitingSpeech. PlaySound and
 * QueueSpeech hand clips over under m_mutex, and Run takes them with TakeWork and mixes them chunk
 * by chunk in WriteChunk. Report tells the observer how each serial ended, outside the lock. After
 * a device failure, Silence makes Accepting false for kRetryDelay, during which new clips are
 * refused with serial 0.
 */
#include "audio/CAudioOutput.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace {

// About 23 ms at 22050 Hz: how long a new sound may wait behind a write, and
// the step in which a clip's progress is seen.
constexpr std::size_t kChunkFrames = 512;
// Device buffer: long enough to ride over a busy moment of the machine, short
// enough that the tail a drop discards stays small.
constexpr unsigned kLatencyMicroseconds = 100000;
// A device that stops consuming while it plays out is given up after this.
constexpr std::chrono::milliseconds kPlayOutMargin{500};

// ALSA prints its own complaints on standard error (an unknown card, a missing
// configuration entry); the program reports failures in its log instead.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// call_once makes sure the handler is installed only once per process, however many outputs exist.
void InstallQuietErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(QuietAlsaErrors); });
}

// Sets up mono signed 16-bit little-endian at kRate with the library's resampling allowed, then
// sets a start threshold of one frame. Returns the first negative ALSA code it meets.
int Configure(snd_pcm_t* pcm) {
    int rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                CAudioOutput::kRate, 1, kLatencyMicroseconds);
    if (rc < 0) return rc;
    // Start on the first frame: a short clip must not wait for a full buffer.
    snd_pcm_sw_params_t* software = nullptr;
    if ((rc = snd_pcm_sw_params_malloc(&software)) < 0) return rc;
    rc = snd_pcm_sw_params_current(pcm, software);
    if (rc >= 0) rc = snd_pcm_sw_params_set_start_threshold(pcm, software, 1);
    if (rc >= 0) rc = snd_pcm_sw_params(pcm, software);
    snd_pcm_sw_params_free(software);
    return rc;
}

// The extra millisecond makes up for the truncating division, so a wait never ends before the
// frames have drained.
std::chrono::milliseconds FramesToTime(snd_pcm_sframes_t frames) {
    return std::chrono::milliseconds(frames * 1000 / CAudioOutput::kRate + 1);
}

}  // namespace

void CAudioOutput::CPcmCloser::operator()(_snd_pcm* pcm) const { snd_pcm_close(pcm); }

// m_sum and m_mix are sized once to kChunkFrames. The thread is started in the body, after every
// member has been built, because Run uses them.
CAudioOutput::CAudioOutput(std::string device, LogLine log, CObserver observer)
    : m_device(std::move(device)),
      m_log(std::move(log)),
      m_observer(std::move(observer)),
      m_sum(kChunkFrames),
      m_mix(kChunkFrames) {
    InstallQuietErrorHandler();
    m_thread = std::thread([this] { Run(); });
}

// m_stop is set under the lock so that Run's wait predicate sees it. Joining waits for Run to drop
// the stream and report the remaining clips as Stopped.
CAudioOutput::~CAudioOutput() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

// m_silentUntil is an atomic tick count, so any thread may check it without the mutex.
bool CAudioOutput::Accepting() const {
    return Clock::now().time_since_epoch().count() >= m_silentUntil.load();
}

std::shared_ptr<const CAudioClip> CAudioOutput::AtOutputRate(
    std::shared_ptr<const CAudioClip> clip) {
    if (clip->sampleRate == kRate) return clip;
    return std::make_shared<const CAudioClip>(ResampleClip(*clip, kRate));
}

// Resampling is done before taking the lock. A new sound still waiting to be taken is reported as
// Replaced.
std::uint64_t CAudioOutput::PlaySound(std::shared_ptr<const CAudioClip> clip) {
    if (!clip || clip->samples.empty() || !Accepting()) return 0;
    clip = AtOutputRate(std::move(clip));
    std::uint64_t serial = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_newSound) m_droppedWaiting.push_back({m_newSound->serial, EEnd::Replaced});
        serial = ++m_lastSerial;
        m_newSound = CSource{std::move(clip), serial};
    }
    m_wake.notify_one();
    return serial;
}

std::uint64_t CAudioOutput::QueueSpeech(std::shared_ptr<const CAudioClip> clip) {
    if (!clip || clip->samples.empty() || !Accepting()) return 0;
    clip = AtOutputRate(std::move(clip));
    std::uint64_t serial = 0;
    {
        std::lock_guard lock(m_mutex);
        // When the queue is full, the oldest waiting speech is dropped, not the newest.
        if (m_waitingSpeech.size() >= kMaxWaitingSpeech) {
            m_droppedWaiting.push_back({m_waitingSpeech.front().serial, EEnd::Replaced});
            m_waitingSpeech.pop_front();
        }
        serial = ++m_lastSerial;
        m_waitingSpeech.push_back(CSource{std::move(clip), serial});
    }
    m_wake.notify_one();
    return serial;
}

// The predicate includes m_framesInStream > 0, so the loop still plays out the device's buffer
// after the clips end. Report runs without the lock, so an observer may call PlaySound without
// deadlocking. m_sound and m_speech are touched only by this thread.
void CAudioOutput::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] {
            return m_stop || m_newSound || !m_waitingSpeech.empty() || !m_droppedWaiting.empty() ||
                   m_sound || m_speech || m_framesInStream > 0;
        });
        if (m_stop) break;
        const bool newSound = TakeWork();
        if (!m_sound && !m_speech) {
            if (m_framesInStream > 0) PlayOut(lock);
            lock.unlock();
            Report();
            lock.lock();
            continue;
        }
        lock.unlock();
        Report();
        bool full = false;
        if (EnsureOpen()) {
            if (newSound) Restart();
            full = WriteChunk();
        } else {
            EndAll(EEnd::Failed);
        }
        Report();
        lock.lock();
        // The device holds a whole buffer: it frees room as it plays.
        if (full)
            m_wake.wait_for(lock, kWaitSlice, [this] { return m_stop || m_newSound.has_value(); });
    }
    lock.unlock();
    if (m_pcm) snd_pcm_drop(m_pcm.get());
    m_pcm.reset();
    EndAll(EEnd::Stopped);
    Report();
}

// Runs with the lock held. A new sound displaces the current one, which is reported as Replaced.
// Speech is taken from the queue only when none is playing.
bool CAudioOutput::TakeWork() {
    m_ended.insert(m_ended.end(), m_droppedWaiting.begin(), m_droppedWaiting.end());
    m_droppedWaiting.clear();
    bool newSound = false;
    if (m_newSound) {
        if (m_sound) m_ended.push_back({m_sound->serial, EEnd::Replaced});
        m_sound = std::move(m_newSound);
        m_newSound.reset();
        newSound = true;
    }
    if (!m_speech && !m_waitingSpeech.empty()) {
        m_speech = std::move(m_waitingSpeech.front());
        m_waitingSpeech.pop_front();
    }
    return newSound;
}

bool CAudioOutput::EnsureOpen() {
    if (m_pcm) return true;
    if (!Accepting()) return false;
    snd_pcm_t* pcm = nullptr;
    // Non-blocking: a device busy elsewhere fails at once instead of holding
    // the thread, and writes never sleep inside ALSA.
    int rc = snd_pcm_open(&pcm, m_device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc >= 0) {
        m_pcm.reset(pcm);
        rc = Configure(pcm);
    }
    if (rc < 0) {
        m_pcm.reset();
        Silence("+ No audio device: sounds are silent (" + m_device + ": " + snd_strerror(rc) +
                ")");
        return false;
    }
    // A successful open clears m_failureReported, so the next failure is logged again.
    m_framesInStream = 0;
    m_failureReported = false;
    return true;
}

// Each failure pushes the retry time further out, but only the first failure since the last
// successful open is logged.
void CAudioOutput::Silence(const std::string& line) {
    m_silentUntil.store((Clock::now() + kRetryDelay).time_since_epoch().count());
    if (m_failureReported) return;
    m_failureReported = true;
    if (m_log) m_log(line);
}

// Example: 3000 speech frames were written since the last prepare and the device still holds 1000
// of them. The speech's position moves back by 1000. The min with sincePrepare keeps it from
// moving back past this stream's own frames.
void CAudioOutput::Restart() {
    if (m_framesInStream == 0) return;
    // The frames the device still holds are about to be discarded: speech
    // among them is written again, so the new sound only plays over it.
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(m_pcm.get(), &delay) < 0) delay = 0;
    const auto unplayed = static_cast<std::size_t>(std::max<snd_pcm_sframes_t>(delay, 0));
    if (m_speech) m_speech->position -= std::min(unplayed, m_speech->sincePrepare);
    StopStream();
}

void CAudioOutput::StopStream() {
    snd_pcm_drop(m_pcm.get());
    snd_pcm_prepare(m_pcm.get());
    m_framesInStream = 0;
    if (m_speech) m_speech->sincePrepare = 0;
}

// `frames` is the longer of the two remaining parts, capped at kChunkFrames. Samples are summed
// into m_sum, then clamped, so 30000 + 10000 becomes 32767. The method returns true only when the
// device is full.
bool CAudioOutput::WriteChunk() {
    std::size_t frames = 0;
    for (const auto* source : {&m_sound, &m_speech})
        if (*source) frames = std::max(frames, std::min(kChunkFrames, (*source)->Remaining()));
    std::fill_n(m_sum.begin(), frames, 0);
    for (const auto* source : {&m_sound, &m_speech}) {
        if (!*source) continue;
        const std::int16_t* samples = (*source)->clip->samples.data() + (*source)->position;
        const std::size_t count = std::min(frames, (*source)->Remaining());
        for (std::size_t i = 0; i < count; ++i) m_sum[i] += samples[i];
    }
    for (std::size_t i = 0; i < frames; ++i)
        m_mix[i] = static_cast<std::int16_t>(
            std::clamp<std::int32_t>(m_sum[i], std::numeric_limits<std::int16_t>::min(),
                                     std::numeric_limits<std::int16_t>::max()));

    const snd_pcm_sframes_t written = snd_pcm_writei(m_pcm.get(), m_mix.data(), frames);
    if (written == -EAGAIN) return true;
    if (written < 0) {
        // An underrun (the machine was busy) or a suspend is recovered from;
        // the stream starts again empty.
        if (snd_pcm_recover(m_pcm.get(), static_cast<int>(written), 1) >= 0) {
            m_framesInStream = 0;
            if (m_speech) m_speech->sincePrepare = 0;
            return false;
        }
        m_pcm.reset();
        m_framesInStream = 0;
        Silence(std::string("+ Audio device failed: sounds are silent (") + m_device + ": " +
                snd_strerror(static_cast<int>(written)) + ")");
        EndAll(EEnd::Failed);
        return false;
    }
    // A short write advances each source only by the frames actually written.
    m_framesInStream += static_cast<std::size_t>(written);
    for (auto* source : {&m_sound, &m_speech}) {
        if (!*source) continue;
        const std::size_t count =
            std::min(static_cast<std::size_t>(written), (*source)->Remaining());
        (*source)->position += count;
        (*source)->sincePrepare += count;
        if (m_observer.written) m_observer.written((*source)->serial, (*source)->position);
        if ((*source)->Remaining() == 0) {
            m_ended.push_back({(*source)->serial, EEnd::Completed});
            source->reset();
        }
    }
    return false;
}

// Called with the lock held. It waits until the device's delay reaches zero, until new work
// arrives, or until a deadline set once from the first delay plus kPlayOutMargin passes.
void CAudioOutput::PlayOut(std::unique_lock<std::mutex>& lock) {
    const auto newWork = [this] { return m_stop || m_newSound || !m_waitingSpeech.empty(); };
    std::optional<Clock::time_point> deadline;
    while (m_pcm && !newWork()) {
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(m_pcm.get(), &delay) < 0 || delay <= 0) break;
        if (!deadline) deadline = Clock::now() + FramesToTime(delay) + kPlayOutMargin;
        if (Clock::now() >= *deadline) break;
        m_wake.wait_for(lock, FramesToTime(delay), newWork);
    }
    // New speech follows what still plays; a new sound restarts the stream anyway.
    if (newWork()) return;
    if (m_pcm) StopStream();
    m_framesInStream = 0;
}

// Runs on the worker without the lock for its own sources, and takes the lock only for the shared
// queues.
void CAudioOutput::EndAll(EEnd end) {
    for (auto* source : {&m_sound, &m_speech}) {
        if (*source) m_ended.push_back({(*source)->serial, end});
        source->reset();
    }
    std::lock_guard lock(m_mutex);
    if (m_newSound) m_ended.push_back({m_newSound->serial, end});
    m_newSound.reset();
    for (const CSource& waiting : m_waitingSpeech) m_ended.push_back({waiting.serial, end});
    m_waitingSpeech.clear();
    for (const CEnded& dropped : m_droppedWaiting) m_ended.push_back(dropped);
    m_droppedWaiting.clear();
}

// m_ended is filled and emptied only by the worker thread.
void CAudioOutput::Report() {
    if (m_observer.ended)
        for (const CEnded& ended : m_ended) m_observer.ended(ended.serial, ended.end);
    m_ended.clear();
}
