/*
 * Looks sounds up in the build's embedded table by resource number.
 */
#include "audio/CSoundResources.h"

std::span<const std::uint8_t> CSoundResources::Find(int resource) {
    for (const CEmbeddedSound& sound : EmbeddedSoundTable())
        if (sound.resource == resource) return {sound.bytes, sound.size};
    return {};
}

std::vector<int> CSoundResources::Numbers() {
    std::vector<int> numbers;
    for (const CEmbeddedSound& sound : EmbeddedSoundTable()) numbers.push_back(sound.resource);
    return numbers;
}
