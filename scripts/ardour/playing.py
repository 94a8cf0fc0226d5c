#!/usr/bin/env python3
"""A bass played from a keyboard into BULTA in Ardour, with a drum track's
MIDI routed in: pitch bend, the sustain pedal and the two MIDI channels
(scripts/ardour-test.sh).

playing.py midi FILE.mid          writes the part as a Standard MIDI File
playing.py check FORMAT=EXPORT.wav [FORMAT=EXPORT.wav ...]

The session plays it with the factory program "Rostig Drone" (a long decay)
and the state's settings: bend range 12, pedal on, bass notes on channel 1,
the kick note on channel 10. On channel 1: A (57) with an octave's bend up
and back, A again held by the pedal after its key is up, D (50) bent an
octave down. On channel 10, three bars of a drum pattern: closed hi-hat (42)
on every eighth, snare (38) on two and four, kick (36) on the "and" of two
and of four, off the beats, so that its ducks cannot be the beat ducks.

The check measures, in each export: the pitch in windows of the notes (the
snare and the hi-hat would pull it to their own pitches if they played),
the level while the pedal holds a released note and after the pedal's
release, a dip after each kick that falls in a sounding note and none at
hi-hat eighths; and the formats against each other. Exits 1 when a check
fails. Standard library only."""
import math
import struct
import sys
from pathlib import Path

RATE = 48000
BEAT = 24000
LENGTH = 6 * RATE
TICKS_PER_BEAT = 19200  # Ardour's MIDI files
BASS, DRUMS = 0, 9      # channels 1 and 10, as status nibbles

# Bass notes: (note, on, off) in samples; every position is a multiple of 5
# samples, a whole tick of the file at 120 BPM.
NOTES = [(57, 6000, 66000), (57, 96000, 120000), (50, 192000, 264000)]
# Pitch bend (value, from, to): the value from `from` up to `to`, centre
# elsewhere. The session plays controllers as recorded, without drawing
# ramps between them.
BENDS = [(16383, 24000, 48000), (0, 204000, 240000)]
PEDAL = (108000, 168000)  # down, up: A's key comes up at 120000
KICKS = [b * 96000 + o for b in range(3) for o in (36000, 84000)]

# What the export must show. A = 57 plays as 45 (the program's octave -1).
A_HZ = 440.0 * 2 ** ((45 - 69) / 12)
D_HZ = 440.0 * 2 ** ((38 - 69) / 12)
PITCHES = [  # (what, from s, to s, Hz)
    ("A", 0.15, 0.45, A_HZ),
    ("A bent up 12", 0.60, 0.95, 2 * A_HZ),
    ("A back", 1.05, 1.30, A_HZ),
    ("A held by the pedal", 2.60, 3.40, A_HZ),
    ("D", 4.05, 4.22, D_HZ),
    ("D bent down 12", 4.40, 4.95, D_HZ / 2),
]
PITCH_TOLERANCE = 0.01  # relative
DIPS = [k for k in KICKS if any(on + 2400 < k < off for _, on, off in NOTES) or PEDAL[0] < k < PEDAL[1]]
NO_DIPS = [60000, 156000, 252000]  # hi-hat eighths off the beat, in sounding notes
# The program ducks by 0.4 (-4.4 dB) for 2 ms + 36 ms. A dip is the level
# 5..40 ms after the event against the level the note's own decay (about
# 31 dB a second) leads to from the 75 ms before it.
DIP_DB = -3.0
NO_DIP_DB = -1.0
MATCH_DB = -70.0


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def events():
    """(sample, order, bytes): note-offs before the rest at the same sample,
    note-ons last."""
    ev = []
    for note, on, off in NOTES:
        ev += [(on, 2, bytes([0x90 | BASS, note, 100])), (off, 0, bytes([0x80 | BASS, note, 64]))]
    for value, start, stop in BENDS:
        for at, v in [(start, value), (stop, 8192)]:
            ev.append((at, 1, bytes([0xE0 | BASS, v & 0x7F, v >> 7])))
    for at, value in zip(PEDAL, (127, 0)):
        ev.append((at, 1, bytes([0xB0 | BASS, 64, value])))
    for bar in range(3):
        start = bar * 4 * BEAT
        for eighth in range(8):
            at = start + eighth * BEAT // 2
            ev += [(at, 2, bytes([0x90 | DRUMS, 42, 80])), (at + 2400, 0, bytes([0x80 | DRUMS, 42, 64]))]
            if eighth in (2, 6):
                ev += [(at, 2, bytes([0x90 | DRUMS, 38, 110])), (at + 2400, 0, bytes([0x80 | DRUMS, 38, 64]))]
            if eighth in (3, 7):
                ev += [(at, 2, bytes([0x90 | DRUMS, 36, 127])), (at + 2400, 0, bytes([0x80 | DRUMS, 36, 64]))]
    return sorted(ev, key=lambda e: (e[0], e[1]))


def write_midi(path):
    track, last = bytearray(), 0
    for at, _, data in events():
        tick = at * TICKS_PER_BEAT // BEAT
        assert tick * BEAT == at * TICKS_PER_BEAT, f"sample {at} is not on a tick"
        track += vlq(tick - last) + data
        last = tick
    track += vlq(0) + b"\xff\x2f\x00"
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_BEAT)
    Path(path).write_bytes(header + b"MTrk" + struct.pack(">I", len(track)) + bytes(track))


def read_wav(path):
    """The first channel of a 32-bit float WAV."""
    data = Path(path).read_bytes()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    at, channels = 12, 1
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        if tag == b"fmt ":
            code, channels = struct.unpack_from("<HH", data, at + 8)
            bits = struct.unpack_from("<H", data, at + 22)[0]
            if (code, bits) not in ((3, 32), (0xFFFE, 32)):
                raise ValueError(f"{path}: not 32-bit float")
        elif tag == b"data":
            frames = size // (4 * channels)
            values = struct.unpack_from(f"<{frames * channels}f", data, at + 8)
            return list(values[::channels])
        at += 8 + size + (size & 1)
    raise ValueError(f"{path}: no data")


def rms_db(x, start, stop):
    a, b = int(start), int(stop)
    s = sum(v * v for v in x[a:b]) / max(b - a, 1)
    return 10 * math.log10(max(s, 1e-30))


def dip(x, k):
    """How far the level falls just after sample k (dB)."""
    earlier, before = rms_db(x, k - 3600, k - 1920), rms_db(x, k - 1920, k - 240)
    expected = before + (before - earlier) * 2160 / 1680  # from window centre to centre
    return rms_db(x, k + 240, k + 1920) - expected


def pitch(x, start_s, stop_s):
    """The fundamental in Hz: the shortest lag whose normalised
    autocorrelation comes within 10 % of the best, refined by a parabola,
    on the signal averaged down to 6 kHz."""
    step = 8
    a, b = int(start_s * RATE), int(stop_s * RATE)
    y = [sum(x[i:i + step]) / step for i in range(a, b - step, step)]
    mean = sum(y) / len(y)
    y = [v - mean for v in y]
    rate = RATE / step
    lo, hi = int(rate / 400), int(rate / 25)
    n = len(y) - hi - 2
    energy0 = sum(v * v for v in y[:n])
    r = {}
    for lag in range(lo - 1, hi + 2):
        num = sum(y[i] * y[i + lag] for i in range(n))
        energy = sum(v * v for v in y[lag:lag + n])
        r[lag] = num / math.sqrt(max(energy0 * energy, 1e-30))
    best = max(r[lag] for lag in range(lo, hi + 1))
    lag = next(lag for lag in range(lo, hi + 1)
               if r[lag] >= 0.9 * best and r[lag] >= r[lag - 1] and r[lag] >= r[lag + 1])
    den = r[lag - 1] - 2 * r[lag] + r[lag + 1]
    shift = 0.5 * (r[lag - 1] - r[lag + 1]) / den if den != 0 else 0.0
    return rate / (lag + shift)


class Report:
    def __init__(self):
        self.failed = False

    def add(self, who, what, value, ok):
        self.failed |= not ok
        print(f"{who:6} {what:46} {value:>22}  {'ok' if ok else 'FAIL'}")


def check(exports):
    report = Report()
    renders = {}
    for item in exports:
        name, _, path = item.partition("=")
        x = read_wav(path)
        renders[name] = x
        report.add(name, "length (samples)", str(len(x)), len(x) >= LENGTH)
        for what, a, b, hz in PITCHES:
            f = pitch(x, a, b)
            report.add(name, f"pitch of {what} (Hz, want {hz:.1f})", f"{f:.2f}", abs(f / hz - 1) <= PITCH_TOLERANCE)
        # The pedal: A's key comes up at 2.5 s and the note sounds on until
        # the pedal's release at 3.5 s, then it fades.
        before = rms_db(x, 2.30 * RATE, 2.45 * RATE)
        held = rms_db(x, 3.30 * RATE, 3.45 * RATE)
        after = rms_db(x, 3.85 * RATE, 3.95 * RATE)
        report.add(name, "pedal: level 0.8 s after the key (dB)", f"{held - before:.1f}", held - before > -30.0 and held > -50.0)
        report.add(name, "pedal: level 0.4 s after its release (dB)", f"{after - held:.1f}", after - held < -35.0)
        report.add(name, "A released without the pedal: 0.5 s on (dB)",
                   f"{rms_db(x, 1.85 * RATE, 1.95 * RATE) - rms_db(x, 1.20 * RATE, 1.35 * RATE):.1f}",
                   rms_db(x, 1.85 * RATE, 1.95 * RATE) - rms_db(x, 1.20 * RATE, 1.35 * RATE) < -35.0)
        dips = [dip(x, k) for k in DIPS]
        report.add(name, f"dip after the {len(DIPS)} kicks in notes (dB)", " ".join(f"{d:.1f}" for d in dips),
                   all(d < DIP_DB for d in dips))
        flat = [dip(x, k) for k in NO_DIPS]
        report.add(name, "no dip at hi-hat eighths (dB)", " ".join(f"{d:.1f}" for d in flat), all(d > NO_DIP_DB for d in flat))
    if "LV2" in renders and "VST3" in renders:
        a, b = renders["LV2"][:LENGTH], renders["VST3"][:LENGTH]
        signal = sum(v * v for v in b)
        residual = sum((p - q) ** 2 for p, q in zip(a, b))
        db = 10 * math.log10(max(residual, 1e-30) / max(signal, 1e-30))
        report.add("LV2/VST3", "residual (dB)", f"{db:.1f}", db <= MATCH_DB)
    return 1 if report.failed else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "midi":
        write_midi(argv[2])
        return 0
    if len(argv) >= 3 and argv[1] == "check":
        return check(argv[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
