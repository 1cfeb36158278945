// The reader of the embedded wave images: what it accepts, and that a damaged
// image is refused without reading past its end (ASan builds check the latter).
#include "audio/CWaveReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends little-endian, low byte first, as RIFF stores numbers.
void PutU16(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(value & 0xFF);
    bytes.push_back(value >> 8);
}

void PutU32(Bytes& bytes, std::uint32_t value) {
    // Four bytes, lowest first: 0x12345678 becomes 78 56 34 12.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back((value >> shift) & 0xFF);
}

// A chunk: its tag, its declared size (the body's by default), its body and
// the pad byte that follows an odd-sized body.
Bytes Chunk(const char* tag, const Bytes& body, std::optional<std::uint32_t> declared = {}) {
    Bytes chunk(tag, tag + 4);
    // A declared size lets a case lie about the body; the pad byte is never counted in it.
    PutU32(chunk, declared.value_or(static_cast<std::uint32_t>(body.size())));
    chunk.insert(chunk.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) chunk.push_back(0);
    return chunk;
}

// The defaults describe a valid 16-bit mono PCM format at 22050 Hz; each case changes one field.
struct CFormat {
    std::uint16_t tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 22050;
    std::uint16_t bits = 16;
    std::optional<std::uint32_t> byteRate = std::nullopt;
    std::uint16_t extra = 0;  // bytes after the 16 of PCM
};

Bytes Fmt(const CFormat& format) {
    Bytes body;
    PutU16(body, format.tag);
    PutU16(body, format.channels);
    PutU32(body, format.rate);
    // For the defaults, 1 times 16 over 8 gives 2 bytes per frame and a byte rate of 22050 times
    // 2, which is 44100.
    const std::uint16_t blockAlign = format.channels * format.bits / 8;
    PutU32(body, format.byteRate.value_or(format.rate * blockAlign));
    PutU16(body, blockAlign);
    PutU16(body, format.bits);
    // Zero bytes after the 16 PCM bytes, so the body grows to 16 plus extra.
    body.insert(body.end(), format.extra, 0);
    return Chunk("fmt ", body);
}

Bytes Data(const std::vector<std::int16_t>& samples) {
    Bytes body;
    // The cast keeps the two's-complement bit pattern, so -2 is stored as FE FF.
    for (const std::int16_t sample : samples) PutU16(body, static_cast<std::uint16_t>(sample));
    return Chunk("data", body);
}

Bytes Riff(const std::vector<Bytes>& chunks, std::optional<std::uint32_t> declared = {},
           const char* form = "WAVE") {
    // The content starts with the form tag, WAVE unless a case names another.
    Bytes content(form, form + 4);
    for (const Bytes& chunk : chunks) content.insert(content.end(), chunk.begin(), chunk.end());
    Bytes image = {'R', 'I', 'F', 'F'};
    // The RIFF size counts the form tag and every chunk after it, but not its own 8 header bytes.
    PutU32(image, declared.value_or(static_cast<std::uint32_t>(content.size())));
    image.insert(image.end(), content.begin(), content.end());
    return image;
}

// Includes both int16 extremes, so sign handling is checked.
const std::vector<std::int16_t> kSamples = {1, -2, 32767, -32768};

struct CCase {
    const char* name;
    Bytes image;
    bool accepted;
};

std::vector<CCase> Cases() {
    // The first six images are accepted, each with kSamples, and every other one is refused.
    // Refused sizes include ones just past the end, ones of 0xFFFFFFFF and a RIFF size of 2,
    // smaller than its 4-byte form tag.
    return {
        {"plain", Riff({Fmt({}), Data(kSamples)}), true},
        {"other chunks around", Riff({Chunk("LIST", Bytes(6)), Fmt({}), Data(kSamples)}), true},
        {"odd chunk and its pad", Riff({Chunk("junk", Bytes(3)), Fmt({}), Data(kSamples)}), true},
        {"data before format", Riff({Data(kSamples), Fmt({})}), true},
        {"format with an extension", Riff({Fmt({.extra = 2}), Data(kSamples)}), true},
        {"other rate", Riff({Fmt({.rate = 44100}), Data(kSamples)}), true},

        {"empty", {}, false},
        {"no form", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0}, false},
        {"not RIFF",
         [] {
             // Changes the last letter of the RIFF tag.
             Bytes b = Riff({Fmt({}), Data(kSamples)});
             b[3] = 'X';
             return b;
         }(),
         false},
        {"not WAVE", Riff({Fmt({}), Data(kSamples)}, {}, "AVI "), false},
        {"RIFF size past the end", Riff({Fmt({}), Data(kSamples)}, 1000), false},
        {"RIFF size too small for its form", Riff({}, 2), false},
        {"RIFF size at its maximum", Riff({Fmt({}), Data(kSamples)}, 0xFFFFFFFF), false},
        {"data size past the end", Riff({Fmt({}), Chunk("data", Bytes(8), 1000)}), false},
        {"chunk size at its maximum",
         Riff({Chunk("junk", {}, 0xFFFFFFFF), Fmt({}), Data(kSamples)}), false},
        {"format chunk too short", Riff({Chunk("fmt ", Bytes(14)), Data(kSamples)}), false},
        {"no format", Riff({Data(kSamples)}), false},
        {"no data", Riff({Fmt({})}), false},
        {"two formats", Riff({Fmt({}), Fmt({}), Data(kSamples)}), false},
        {"two data chunks", Riff({Fmt({}), Data(kSamples), Data(kSamples)}), false},
        {"floating point", Riff({Fmt({.tag = 3, .bits = 32}), Data(kSamples)}), false},
        {"extensible format", Riff({Fmt({.tag = 0xFFFE}), Data(kSamples)}), false},
        {"stereo", Riff({Fmt({.channels = 2}), Data(kSamples)}), false},
        {"8-bit", Riff({Fmt({.bits = 8}), Data(kSamples)}), false},
        {"rate zero", Riff({Fmt({.rate = 0}), Data(kSamples)}), false},
        {"byte rate disagrees", Riff({Fmt({.byteRate = 1234}), Data(kSamples)}), false},
        {"half a sample", Riff({Fmt({}), Chunk("data", Bytes(3))}), false},
        {"no sample", Riff({Fmt({}), Data({})}), false},
    };
}

TEST(WaveReader, AcceptsOnlyWholeSixteenBitMonoPcm) {
    for (const CCase& test : Cases()) {
        SCOPED_TRACE(test.name);
        // Preset to a clip no case produces, to show that a refused image leaves it unchanged.
        CAudioClip clip{1, {7}};
        // Copied into a buffer of its exact size, so that ASan sees any read past it.
        const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[test.image.size()]);
        std::copy(test.image.begin(), test.image.end(), exact.get());
        // Parse gets the pointer and the exact length, nothing beyond them.
        const bool accepted = CWaveReader::Parse({exact.get(), test.image.size()}, clip);
        ASSERT_EQ(accepted, test.accepted);
        if (accepted) {
            EXPECT_EQ(clip.samples, kSamples);
            // Only the other-rate case declares 44100.
            EXPECT_EQ(clip.sampleRate, std::string(test.name) == "other rate" ? 44100u : 22050u);
        } else {
            EXPECT_EQ(clip.sampleRate, 1u) << "a refused image leaves the clip alone";
            EXPECT_EQ(clip.samples, std::vector<std::int16_t>{7});
        }
    }
}

TEST(WaveReader, EveryCutShortImageIsRefused) {
    // An odd-sized LIST chunk puts a pad byte in the image, so some cuts fall just before, on and
    // after it.
    const Bytes image = Riff({Chunk("LIST", Bytes(5)), Fmt({}), Data(kSamples)});
    // Every length from 0 to one short of the whole image. Length 0 allocates a zero-sized array,
    // which is valid.
    for (std::size_t length = 0; length < image.size(); ++length) {
        const std::unique_ptr<std::uint8_t[]> cut(new std::uint8_t[length]);
        std::copy(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length), cut.get());
        CAudioClip clip;
        EXPECT_FALSE(CWaveReader::Parse({cut.get(), length}, clip)) << length << " bytes";
    }
}

}  // namespace
