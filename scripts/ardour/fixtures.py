#!/usr/bin/env python3
"""Writes the DAW check's fixtures into a folder: the note lists (the bass
line with the kick note, and without it) and the sidechain WAV with short
noise bursts, all between beats at 120 BPM and 48 kHz. Prints the event
times as JSON for the analysis (scripts/ardour/analyse.py)."""
import json
import random
import struct
import sys
from pathlib import Path

RATE = 48000
BEAT = 24000  # samples per quarter note at 120 BPM
LENGTH = 6 * RATE
KICK_NOTE = 36

# Every position is a multiple of 12.5 samples: a whole tick (1/1920 quarter
# note) in Ardour's MIDI regions, so the DAW plays the notes on these samples.
# (note, on, off): new attacks off the beat after short gaps, and legato
# overlaps (the next note starts before the last one ends); every beat from
# the second on falls inside a sounding note.
BASS = [
    (40, 6000, 60000),
    (43, 54000, 108000),   # legato from 54000
    (38, 114000, 162000),  # new attack after a gap
    (41, 156000, 227000),  # legato from 156000
    (40, 228000, 286000),  # new attack
]
KICK = (84000, 86400)         # beat 3.5
BURSTS = [132000, 180000]     # beats 5.5 and 7.5
BURST_LENGTH = 480            # 10 ms


def note_lines(with_kick):
    events = []
    for note, on, off in BASS:
        events += [(on, note, 100, "on"), (off, note, 0, "off")]
    if with_kick:
        events += [(KICK[0], KICK_NOTE, 127, "on"), (KICK[1], KICK_NOTE, 0, "off")]
    events.sort(key=lambda e: (e[0], e[3] == "on"))  # note-offs first on a tie
    return "".join(f"{s} {n} {v} {k}\n" for s, n, v, k in events)


def write_float_wav(path, channels):
    frames = len(channels[0])
    data = bytearray()
    for i in range(frames):
        for c in channels:
            data += struct.pack("<f", c[i])
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 3,
                         len(channels), RATE, RATE * 4 * len(channels), 4 * len(channels), 32,
                         b"data", len(data))
    Path(path).write_bytes(header + data)


def bursts():
    noise = random.Random(1)
    signal = [0.0] * LENGTH
    for start in BURSTS:
        for i in range(BURST_LENGTH):
            fade = 1.0 - i / BURST_LENGTH
            signal[start + i] = 0.5 * fade * noise.uniform(-1.0, 1.0)
    return signal


def main(folder):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "notes.txt").write_text(note_lines(True))
    (folder / "notes-without-kick.txt").write_text(note_lines(False))
    signal = bursts()
    write_float_wav(folder / "sidechain.wav", [signal, signal])
    print(json.dumps({"rate": RATE, "beat": BEAT, "length": LENGTH, "kick": KICK[0], "bursts": BURSTS,
                      "notes": BASS}))


if __name__ == "__main__":
    main(sys.argv[1])
