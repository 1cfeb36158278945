/*
 * Wraps the process-wide espeak-ng engine. Create initializes it once under the engine mutex and
 * caches the answer. Synthesize holds the same mutex and points the engine at a local sample
 * vector and a cancel flag, which the callback appends to and polls. TextForSpeech first makes the
 * text valid UTF-8 within kMaxTextLength bytes.
 */
#include "audio/CSpeechVoice.h"

#include <espeak-ng/espeak_ng.h>

#include <mutex>
#include <optional>

namespace {

// Stops one synthesis that runs away (a minute of speech at 22 kHz).
constexpr std::size_t kMaxSamples = 60 * 22050;

struct CEngine {
    std::mutex mutex;
    std::optional<bool> created;  // under mutex
    std::string failure;          // under mutex
    unsigned sampleRate = 0;      // under mutex
    // The synthesis under way; espeak-ng's callback has no context of its own.
    std::vector<std::int16_t>* samples = nullptr;
    const std::atomic<bool>* cancel = nullptr;
};

CEngine& Engine() {
    static CEngine engine;
    return engine;
}

// Returning 1 tells espeak-ng to abort: when no synthesis is under way, on cancel, or once the
// bound is passed.
int CollectSamples(short* wave, int count, espeak_EVENT*) {
    CEngine& engine = Engine();  // called inside Synthesize, which holds the lock
    if (!engine.samples) return 1;
    if (wave && count > 0) engine.samples->insert(engine.samples->end(), wave, wave + count);
    if (engine.cancel && engine.cancel->load()) return 1;
    return engine.samples->size() > kMaxSamples ? 1 : 0;
}

std::string StatusText(espeak_ng_STATUS status) {
    // Zeroed so the string ends even when no message is written.
    char text[256] = {};
    espeak_ng_GetStatusCodeMessage(status, text, sizeof text);
    return text;
}

// Length of the UTF-8 sequence at `text[i]`, or 0 when it is not valid there.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t lowest = 0;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - i < length) return 0;
    // Keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    char32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and UTF-16
    // surrogates.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

bool CSpeechVoice::Create(std::string* failure, const char* dataPath) {
    CEngine& engine = Engine();
    std::lock_guard lock(engine.mutex);
    if (!engine.created) {
        espeak_ng_InitializePath(dataPath);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        // espeak_Initialize() would end the process when its data is missing;
        // the espeak_ng_ calls report it instead.
        espeak_ng_STATUS status = espeak_ng_Initialize(&context);
        espeak_ng_ClearErrorContext(&context);
        if (status == ENS_OK)
            status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
        if (status == ENS_OK) status = espeak_ng_SetVoiceByName("en");
        if (status == ENS_OK) {
            espeak_SetSynthCallback(CollectSamples);
            engine.sampleRate = static_cast<unsigned>(espeak_ng_GetSampleRate());
        } else {
            engine.failure = StatusText(status);
        }
        // The result, success or not, is cached, so later calls never retry.
        engine.created = status == ENS_OK && engine.sampleRate > 0;
    }
    if (!*engine.created && failure) *failure = engine.failure;
    return *engine.created;
}

bool CSpeechVoice::Synthesize(std::string_view text, CAudioClip& clip,
                              const std::atomic<bool>* cancel) {
    const std::string speakable = TextForSpeech(text);
    // Whitespace-only text returns before taking the engine lock.
    if (speakable.find_first_not_of(" \t\r\n") == std::string::npos) return false;
    CEngine& engine = Engine();
    std::lock_guard lock(engine.mutex);
    if (!engine.created.value_or(false)) return false;
    std::vector<std::int16_t> samples;
    engine.samples = &samples;
    engine.cancel = cancel;
    // size()+1 passes the terminating null; synchronous output means the callback runs inside this
    // call.
    const espeak_ng_STATUS status =
        espeak_ng_Synthesize(speakable.c_str(), speakable.size() + 1, 0, POS_CHARACTER, 0,
                             espeakCHARS_UTF8, nullptr, nullptr);
    // Cleared so a callback outside a synthesis aborts instead of writing to a vector that no
    // longer exists.
    engine.samples = nullptr;
    engine.cancel = nullptr;
    // A cancelled synthesis is discarded even if it completed; clip is assigned only on success.
    if (status != ENS_OK || samples.empty() || (cancel && cancel->load())) return false;
    clip = CAudioClip{engine.sampleRate, std::move(samples)};
    return true;
}

std::string CSpeechVoice::TextForSpeech(std::string_view text) {
    std::size_t cut = 0;  // the last sequence boundary within the bound
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, i);
        // One invalid sequence makes the whole text Latin-1: its first kMaxTextLength bytes are
        // re-encoded, each byte of 0x80 or above as two (0xE9 becomes C3 A9), so the result may
        // reach twice the bound.
        if (length == 0) {
            std::string speakable;
            for (const char c : text.substr(0, kMaxTextLength)) {
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x80) {
                    speakable += c;
                } else {
                    speakable += static_cast<char>(0xC0 | byte >> 6);
                    speakable += static_cast<char>(0x80 | (byte & 0x3F));
                }
            }
            return speakable;
        }
        i += length;
        // A sequence ending past the bound is dropped whole: a 3-byte one starting at 499 ends at
        // 502, leaving cut at 499.
        if (i <= kMaxTextLength) cut = i;
    }
    return std::string(text.substr(0, cut));
}
