/*
 * Parses a RIFF/WAVE image by walking its chunks within the declared RIFF size. It records the fmt
 * and data chunks in either order and skips other chunks; a second fmt or data chunk fails the
 * parse. It then accepts only mono 16-bit PCM and copies the little-endian samples into a new
 * clip.
 */
#include "audio/CWaveReader.h"

#include <cstring>

namespace {

constexpr std::size_t kChunkHeaderSize = 8;
constexpr std::size_t kPcmFormatSize = 16;
constexpr std::uint16_t kFormatPcm = 1;
constexpr unsigned kLowestRate = 1000;
constexpr unsigned kHighestRate = 192000;

std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

bool HasTag(std::span<const std::uint8_t> bytes, std::size_t at, const char* tag) {
    return std::memcmp(bytes.data() + at, tag, 4) == 0;
}

}  // namespace

bool CWaveReader::Parse(std::span<const std::uint8_t> bytes, CAudioClip& clip) {
    if (bytes.size() < 12 || !HasTag(bytes, 0, "RIFF") || !HasTag(bytes, 8, "WAVE")) return false;
    const std::uint32_t riffSize = ReadU32(bytes, 4);
    // Bounds end by the bytes present and leaves room for the WAVE tag; every later read stays
    // below end.
    if (riffSize < 4 || riffSize > bytes.size() - 8) return false;
    const std::size_t end = 8 + static_cast<std::size_t>(riffSize);

    bool haveFormat = false;
    std::uint16_t formatTag = 0, channels = 0, blockAlign = 0, bits = 0;
    std::uint32_t rate = 0, byteRate = 0;
    std::size_t dataAt = 0, dataSize = 0;
    bool haveData = false;
    std::size_t offset = 12;
    while (end - offset >= kChunkHeaderSize) {
        const std::size_t body = offset + kChunkHeaderSize;
        const std::uint32_t size = ReadU32(bytes, offset + 4);
        // A chunk that claims more than remains fails the whole image.
        if (size > end - body) return false;
        if (HasTag(bytes, offset, "fmt ")) {
            // Sixteen bytes hold the six fields read below; a longer format chunk's extra bytes
            // are ignored.
            if (haveFormat || size < kPcmFormatSize) return false;
            formatTag = ReadU16(bytes, body);
            channels = ReadU16(bytes, body + 2);
            rate = ReadU32(bytes, body + 4);
            byteRate = ReadU32(bytes, body + 8);
            blockAlign = ReadU16(bytes, body + 12);
            bits = ReadU16(bytes, body + 14);
            haveFormat = true;
        } else if (HasTag(bytes, offset, "data")) {
            if (haveData) return false;
            dataAt = body;
            dataSize = size;
            haveData = true;
        }
        // Chunks start on even offsets: an odd-sized chunk is followed by a pad byte.
        offset = body + size;
        // The offset < end test keeps offset at most end, so end - offset in the loop test cannot
        // wrap.
        if ((size & 1) != 0 && offset < end) ++offset;
    }

    if (!haveFormat || !haveData) return false;
    if (formatTag != kFormatPcm || channels != 1 || bits != 16 || blockAlign != 2) return false;
    // A 22050 Hz mono 16-bit image must declare 44100 bytes per second.
    if (rate < kLowestRate || rate > kHighestRate || byteRate != rate * 2) return false;
    if (dataSize == 0 || dataSize % 2 != 0) return false;

    CAudioClip read{rate, std::vector<std::int16_t>(dataSize / 2)};
    for (std::size_t i = 0; i < read.samples.size(); ++i)
        read.samples[i] = static_cast<std::int16_t>(ReadU16(bytes, dataAt + 2 * i));
    clip = std::move(read);
    return true;
}
