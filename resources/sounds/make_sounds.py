#!/usr/bin/env python3
"""Writes the program's embedded sounds: short tones, 16-bit mono PCM at 22050 Hz.

Each file is named after the resource number the program plays it as; the
build embeds every NNN-*.wav of this folder. The output is deterministic, so
running this again changes nothing unless the tones below change.

Usage: make_sounds.py [OUTPUT_FOLDER]   (default: the folder of this script)
"""

import math
import os
import struct
import sys
import wave

RATE = 22050
PEAK = 0.6 * 32767


def tone(freq, ms, harmonics=(1.0,), decay=0.0):
    """One note with a 5 ms rise and fall, so that no note starts or ends on a click."""
    count = int(RATE * ms / 1000)
    ramp = int(RATE * 0.005)
    norm = sum(abs(h) for h in harmonics)
    samples = []
    for n in range(count):
        t = n / RATE
        value = sum(h * math.sin(2 * math.pi * freq * (k + 1) * t)
                    for k, h in enumerate(harmonics)) / norm
        envelope = min(1.0, n / ramp, (count - 1 - n) / ramp)
        if decay:
            envelope *= math.exp(-decay * t)
        samples.append(value * envelope)
    return samples


def silence(ms):
    return [0.0] * int(RATE * ms / 1000)


# Resource number, file name, samples. Rising figures mean something began,
# falling ones that something ended or was lost.
SOUNDS = [
    (129, "link-lost", tone(880, 160) + silence(30) + tone(587, 220)),
    (132, "connected", tone(587, 140) + silence(30) + tone(880, 200)),
    (133, "detection", tone(1760, 60, decay=30.0)),
    (134, "cleared", tone(660, 180, harmonics=(1.0, 0.3), decay=8.0)),
    (135, "exit", tone(784, 140) + tone(659, 140) + tone(523, 260)),
    (140, "transfer-done", tone(523, 110) + tone(659, 110) + tone(784, 110) + tone(1047, 200)),
    (163, "reception-failed",
     tone(220, 200, harmonics=(1.0, 0.5, 0.33, 0.25)) + silence(60) +
     tone(220, 200, harmonics=(1.0, 0.5, 0.33, 0.25))),
    (165, "box-connected", tone(1320, 70) + silence(40) + tone(1320, 70)),
]


def write(folder, number, name, samples):
    path = os.path.join(folder, "%d-%s.wav" % (number, name))
    frames = b"".join(struct.pack("<h", int(round(s * PEAK))) for s in samples)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)
    print("%s: %d ms" % (path, 1000 * len(samples) // RATE))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for number, name, samples in SOUNDS:
        write(folder, number, name, samples)


if __name__ == "__main__":
    main()
