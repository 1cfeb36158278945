#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// One wave image built into the program (resources/sounds/NNN-name.wav).
struct CEmbeddedSound {
    int resource;
    const unsigned char* bytes;
    std::size_t size;
};

// The table the build generates from resources/sounds, in resource order.
std::span<const CEmbeddedSound> EmbeddedSoundTable();

// The program's sounds, by the resource number it plays them as.
class CSoundResources final {
public:
    // The wave image of `resource`; empty when the program has no such sound.
    static std::span<const std::uint8_t> Find(int resource);
    static std::vector<int> Numbers();
};
