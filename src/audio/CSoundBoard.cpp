/*
 * Gives the window thread sound and speech that never wait: embedded wave images are decoded once
 * into shared clips that PlayResource hands to the output, and Speak queues texts under m_mutex
 * for a speech thread, started by CreateVoice, that synthesizes each text with the lock released
 * and queues the samples on the output.
 */
#include "audio/CSoundBoard.h"

#include "audio/CSoundResources.h"
#include "audio/CSpeechVoice.h"
#include "audio/CWaveReader.h"

CSoundBoard::CSoundBoard(std::string device, LogLine log, CAudioOutput::CObserver observer)
    : m_log(log), m_output(std::move(device), std::move(log), std::move(observer)) {
    for (const int resource : CSoundResources::Numbers()) {
        CAudioClip clip;
        // An image that fails to parse gets no entry, and PlayResource then returns false for its
        // number.
        if (CWaveReader::Parse(CSoundResources::Find(resource), clip))
            m_clips.emplace(resource, std::make_shared<const CAudioClip>(std::move(clip)));
    }
}

CSoundBoard::~CSoundBoard() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    // Cuts short a synthesis under way, so the join below does not wait for it.
    m_cancel = true;
    m_wake.notify_one();
    // The thread queues on m_output, which is destroyed only after this body.
    if (m_speechThread.joinable()) m_speechThread.join();
}

bool CSoundBoard::PlayResource(int resource) {
    const auto it = m_clips.find(resource);
    if (it == m_clips.end()) return false;
    m_output.PlaySound(it->second);
    return true;
}

bool CSoundBoard::CreateVoice() {
    if (m_hasVoice) return true;
    std::string failure;
    if (!CSpeechVoice::Create(&failure)) {
        if (!m_voiceFailureLogged && m_log)
            m_log("+ No speech voice: texts are not spoken (" + failure + ")");
        m_voiceFailureLogged = true;
        return false;
    }
    m_hasVoice = true;
    m_speechThread = std::thread([this] { RunSpeech(); });
    return true;
}

void CSoundBoard::Speak(const std::string& text) {
    if (!m_hasVoice) return;
    {
        std::lock_guard lock(m_mutex);
        // A backlog of announcements is worth less than the newest one.
        if (m_texts.size() >= CAudioOutput::kMaxWaitingSpeech) m_texts.pop_front();
        m_texts.push_back(text);
    }
    m_wake.notify_one();
}

void CSoundBoard::RunSpeech() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_texts.empty(); });
        if (m_stop) return;
        const std::string text = std::move(m_texts.front());
        m_texts.pop_front();
        // Synthesis runs unlocked, so Speak never waits on it.
        lock.unlock();
        CAudioClip clip;
        if (CSpeechVoice::Synthesize(text, clip, &m_cancel))
            m_output.QueueSpeech(std::make_shared<const CAudioClip>(std::move(clip)));
        lock.lock();
    }
}
