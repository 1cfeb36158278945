#pragma once

#include "audio/CAudioClip.h"

#include <atomic>
#include <string>
#include <string_view>

// The espeak-ng voice, synthesizing into memory (the program plays the samples
// itself). espeak-ng keeps its state in globals, so there is one engine per
// process: it is loaded once, and every call into it holds one lock.
class CSpeechVoice final {
public:
    // The longest text spoken, in bytes; what follows is not spoken. A name
    // takes a few dozen, and a bound keeps one synthesis short.
    static constexpr std::size_t kMaxTextLength = 500;

    CSpeechVoice() = delete;

    // Loads the engine and its English voice the first time; every later call
    // gives the first call's answer. On failure `failure` gets espeak-ng's
    // reason. `dataPath` (the folder holding espeak-ng-data) counts only on
    // the first call; null means espeak-ng's own search.
    static bool Create(std::string* failure = nullptr, const char* dataPath = nullptr);

    // Speaks `text` into `clip` (mono, the engine's rate). False without a
    // voice, for a text with nothing to say, or when `cancel` turned true
    // during synthesis. Any thread; one synthesis runs at a time.
    static bool Synthesize(std::string_view text, CAudioClip& clip,
                           const std::atomic<bool>* cancel = nullptr);

    // Texts come from the race software as bytes: valid UTF-8 is kept, anything
    // else is read as Latin-1 (the single-byte encodings of names), so that
    // accented names are spoken rather than skipped. Cut to kMaxTextLength.
    static std::string TextForSpeech(std::string_view text);
};
