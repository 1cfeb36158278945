#pragma once

// The program's sounds. Each value is the number of its wave file in
// resources/sounds (NNN-name.wav), which the build embeds by that number and
// the console prints as "[Sound] NNN".
enum class ESound : int {
    LinkLost = 129,
    // The race-software link came up, or acquisition started on the boxes.
    Connected = 132,
    Detection = 133,
    Cleared = 134,
    Exit = 135,
    TransferDone = 140,
    ReceptionFailed = 163,
    BoxConnected = 165,
};

// Every sound, so that a test can hold each one to its embedded wave file.
inline constexpr ESound kAllSounds[] = {
    ESound::LinkLost, ESound::Connected,    ESound::Detection,       ESound::Cleared,
    ESound::Exit,     ESound::TransferDone, ESound::ReceptionFailed, ESound::BoxConnected,
};
