// The espeak-ng voice, synthesizing into memory.
#include "audio/CSpeechVoice.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

TEST(SpeechVoice, ANameBecomesAudibleSpeech) {
    std::string failure;
    // Create reports why it failed into the string; without a voice the test is skipped rather
    // than failed.
    if (!CSpeechVoice::Create(&failure)) GTEST_SKIP() << "no espeak-ng voice here: " << failure;
    CAudioClip clip;
    ASSERT_TRUE(CSpeechVoice::Synthesize("Jean Dupont", clip));
    EXPECT_GT(clip.sampleRate, 0u);
    // Two words last well over a quarter of a second, and most of it is voice.
    EXPECT_GT(clip.samples.size(), clip.sampleRate / 4);
    const auto loud = std::count_if(clip.samples.begin(), clip.samples.end(),
                                    [](std::int16_t s) { return std::abs(s) > 1000; });
    // The loudness check needs only a tenth of the samples above 1000 in magnitude.
    EXPECT_GT(loud, static_cast<long>(clip.samples.size() / 10));

    CAudioClip latin1;
    // Text that is not valid UTF-8 is still synthesized.
    ASSERT_TRUE(CSpeechVoice::Synthesize("H\xe9l\xe8ne", latin1)) << "Latin-1 is spoken too";
    EXPECT_FALSE(latin1.samples.empty());
}

TEST(SpeechVoice, NothingToSayOrACancelGivesNoClip) {
    if (!CSpeechVoice::Create()) GTEST_SKIP() << "no espeak-ng voice here";
    // Preset to a known non-empty clip, so any write by a failing call would show.
    CAudioClip clip{8000, {1}};
    EXPECT_FALSE(CSpeechVoice::Synthesize("", clip));
    EXPECT_FALSE(CSpeechVoice::Synthesize(" \t ", clip));
    // The flag is set before the call, so synthesis is cancelled from the start.
    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(CSpeechVoice::Synthesize("Jean Dupont", clip, &cancelled));
    EXPECT_EQ(clip.samples, std::vector<std::int16_t>{1}) << "left alone";
}

TEST(SpeechVoice, TextsBecomeUtf8WithinTheBound) {
    const std::string max(CSpeechVoice::kMaxTextLength, 'a');
    struct CCase {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Valid UTF-8 passes through. Bytes not forming a valid sequence, including overlong forms,
    // surrogates and a sequence cut at the end, are taken as Latin-1 and re-encoded. Cutting to
    // the bound drops a whole sequence that would cross it, so the last cut case comes out one
    // byte short of the bound.
    const CCase cases[] = {
        {"ASCII", "Jean  DUPONT", "Jean  DUPONT"},
        {"UTF-8 kept", "H\xc3\xa9l\xc3\xa8ne M\xc3\xbcller", "H\xc3\xa9l\xc3\xa8ne M\xc3\xbcller"},
        {"Latin-1 converted", "H\xe9l\xe8ne", "H\xc3\xa9l\xc3\xa8ne"},
        {"overlong form is not UTF-8", "\xc0\xaf", "\xc3\x80\xc2\xaf"},
        {"surrogate is not UTF-8", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},
        {"sequence cut at the end", "abc\xc3", "abc\xc3\x83"},
        {"cut to the bound", max + "bcd", max},
        {"cut before a sequence across the bound", max.substr(1) + "\xc3\xa9", max.substr(1)},
        {"empty", "", ""},
    };
    for (const CCase& test : cases)
        EXPECT_EQ(CSpeechVoice::TextForSpeech(test.text), test.expected) << test.name;
}

// The engine is loaded once per process, so a failing load runs in a process
// of its own. espeak_Initialize() would end that process; Create() must not.
TEST(SpeechVoiceDeathTest, MissingDataIsReportedAndLeavesNoVoice) {
    // The threadsafe style runs the child in a freshly started process, where the engine is not
    // yet loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child points Create at a folder holding an empty espeak-ng-data folder. It exits 0 only
    // if Create fails, Synthesize then fails and a second Create with the default path fails too.
    // Its printed failure text must be non-empty.
    EXPECT_EXIT(
        {
            CTempDir dir;
            mkdir(dir.File("espeak-ng-data").c_str(), 0755);
            std::string failure;
            const bool created = CSpeechVoice::Create(&failure, dir.Path().c_str());
            CAudioClip clip;
            const bool spoke = CSpeechVoice::Synthesize("Jean Dupont", clip);
            std::fprintf(stderr, "failure: %s\n", failure.c_str());
            std::exit(!created && !spoke && !CSpeechVoice::Create() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "failure: .+");
}

}  // namespace
