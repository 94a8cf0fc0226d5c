#!/usr/bin/env python3
"""Checks Ardour's exports of the BULTA session against the offline renders
of the same notes, program, sidechain and transport (scripts/ardour-test.sh).

analyse.py EVENTS.json REFERENCES_DIR FORMAT=EXPORT.wav [FORMAT=EXPORT.wav ...]
analyse.py --offset EVENTS.json REFERENCE.wav EXPORT.wav   (prints the offset)

REFERENCES_DIR holds the offline renders (bulta_render_notes):
  program.wav            the session's program, transport playing
  program-stopped.wav    the same with the transport stopped (no beat ducks)
  default.wav            the default program, transport playing
  default-stopped.wav    the default program, transport stopped
  without-kick.wav       the session's program without the kick note
  without-sidechain.wav  the session's program without the sidechain bursts

Prints a table of figures and exits 1 when a check fails. Standard library
only: the signals are short enough for plain Python."""
import json
import math
import struct
import sys
from pathlib import Path

# The offline render does not depend on the block size (bit for bit), and in
# Ardour both formats put every note and every beat duck on the sample the
# offline render does: what is left is about -80 dB. A beat duck one sample
# off leaves about -60 dB, Ardour's tick-rounded positions taken as they come
# (ducks up to 7 samples off) about -63 dB, a note one sample off about
# -31 dB, missing beat ducks about -17 dB: -70 dB lies between.
MATCH_DB = -70.0
# A render of another program differs at the level of the signal itself.
DIFFERENT_DB = -20.0
# The session's program ducks by 0.4 (gain 0.6, -4.4 dB) for 2 ms + 36 ms
# hold and a 51 ms release: the mean gain 5..50 ms after a duck starts is
# about -4 dB. Half of that counts as a dip; between beats the level follows
# the render without beat ducks within 1 dB.
DUCK = 0.4
DIP_DB = -2.0
NO_DIP_DB = -1.0
# A beat duck starts on the sample of its beat, in both formats: Ardour
# reports positions rounded to its tick (1/1920 quarter note, 12.5 samples
# here), which the plug-in does not follow while the transport rolls on. The
# start is estimated from the slope of the duck's attack, to within half a
# sample.
BEAT_SLACK = 0.5
SEARCH = 64         # alignment search, samples either way
MIN_PEAK_DB = -40.0


def read_wav(path):
    """Channels of a 32-bit float or 16/24-bit PCM WAV as lists of floats."""
    data = Path(path).read_bytes()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    at, fmt = 12, None
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        body = data[at + 8:at + 8 + size]
        if tag == b"fmt ":
            code, channels, _, _, _, bits = struct.unpack_from("<HHIIHH", body)
            if code == 0xFFFE:
                code = struct.unpack_from("<H", body, 24)[0]
            fmt = (code, channels, bits)
        elif tag == b"data" and fmt:
            code, channels, bits = fmt
            width = bits // 8
            frames = len(body) // (width * channels)
            if code == 3 and bits == 32:
                flat = struct.unpack_from(f"<{frames * channels}f", body)
            elif code == 1 and bits == 16:
                flat = [v / 32768.0 for v in struct.unpack_from(f"<{frames * channels}h", body)]
            elif code == 1 and bits == 24:
                flat = [int.from_bytes(body[i:i + 3], "little", signed=True) / 8388608.0
                        for i in range(0, frames * channels * 3, 3)]
            else:
                raise ValueError(f"{path}: unsupported sample format {code}/{bits}")
            return [list(flat[c::channels]) for c in range(channels)]
        at += 8 + size + (size & 1)
    raise ValueError(f"{path}: no audio data")


def db(ratio):
    return 10.0 * math.log10(ratio) if ratio > 0.0 else -math.inf


def residual_db(x, ref, offset, start=0, stop=None):
    """Difference energy against reference energy, x shifted by offset."""
    stop = len(ref) if stop is None else stop
    diff = energy = 0.0
    for i in range(max(start, -offset), min(stop, len(x) - offset)):
        d = x[i + offset] - ref[i]
        diff += d * d
        energy += ref[i] * ref[i]
    return db(diff / energy) if energy > 0.0 else math.inf


def align(x, ref, onset):
    """The offset (x[i + offset] ~ ref[i]) that best matches the 10 ms from
    the first note's attack, searched over +-SEARCH samples."""
    start, stop = onset, onset + 480
    return min(range(-SEARCH, SEARCH + 1), key=lambda k: residual_db(x, ref, k, start, stop))


def rms(x, start, stop):
    start, stop = max(start, 0), min(stop, len(x))
    return math.sqrt(sum(v * v for v in x[start:stop]) / max(stop - start, 1))


def ms(rate, t):
    return int(round(t * rate / 1000.0))


def gain_against(x, offset, ref, at, rate):
    """Level of x 5..50 ms after `at` against the reference without the event."""
    a, b = at + ms(rate, 5), at + ms(rate, 50)
    return db((rms(x, a + offset, b + offset) / rms(ref, a, b)) ** 2)


def step(x, offset, at, rate):
    """Level 5..30 ms after `at` against 25..2 ms before it."""
    before = rms(x, at - ms(rate, 25) + offset, at - ms(rate, 2) + offset)
    after = rms(x, at + ms(rate, 5) + offset, at + ms(rate, 30) + offset)
    return db((after / before) ** 2) if before > 0.0 else -math.inf


def duck_starts(x, offset, stopped, beats, rate):
    """For each beat: where the duck's 2 ms linear attack starts, in samples
    from the beat, estimated from the gain of x against the render without
    beat ducks; None where x does not duck."""
    slope = DUCK / max(int(0.002 * rate), 1)
    starts = []
    for b in beats:
        local = max(abs(v) for v in stopped[b - 100:b + 200])
        estimates = []
        for i in range(b - 100, b + 200):
            if 0 <= i + offset < len(x) and abs(stopped[i]) > 0.25 * local:
                g = x[i + offset] / stopped[i]
                if 1.0 - 0.9 * DUCK < g < 1.0 - 0.1 * DUCK:
                    estimates.append(i - b + 1 - (1.0 - g) / slope)  # the first lowered sample
        starts.append(sum(estimates) / len(estimates) if estimates else None)
    return starts


def figures(values):
    return " ".join("-" if v is None else f"{v:+.0f}" for v in values)


class Report:
    def __init__(self):
        self.rows, self.failed = [], []

    def add(self, fmt, check, figure, ok):
        self.rows.append((fmt, check, figure, "ok" if ok else "FAIL"))
        if not ok:
            self.failed.append(f"{fmt}: {check}")

    def print(self):
        widths = [max(len(r[i]) for r in self.rows + [("format", "check", "figure", "")]) for i in range(3)]
        line = lambda r: f"{r[0]:<{widths[0]}}  {r[1]:<{widths[1]}}  {r[2]:<{widths[2]}}  {r[3]}"
        print(line(("format", "check", "figure", "")))
        for r in self.rows:
            print(line(r))


def print_offset(events_file, reference, export):
    """The export's offset against the reference, alone on a line."""
    onset = json.loads(Path(events_file).read_text())["notes"][0][1]
    print(align(read_wav(export)[0], read_wav(reference)[0], onset))
    return 0


def main(argv):
    if argv[1] == "--offset":
        return print_offset(*argv[2:5])
    events = json.loads(Path(argv[1]).read_text())
    refs = {name: read_wav(Path(argv[2]) / f"{name}.wav")[0] for name in
            ("program", "program-stopped", "default", "default-stopped", "without-kick", "without-sidechain")}
    exports = dict(a.split("=", 1) for a in argv[3:])
    rate, beat, length = events["rate"], events["beat"], events["length"]
    onset = events["notes"][0][1]
    beats = [k * beat for k in range(1, length // beat)]  # every beat with a note sounding
    between = [b - beat + beat * 3 // 8 for b in beats]   # 3/8 of a beat after the one before
    ref, stopped = refs["program"], refs["program-stopped"]
    expected_step = [step(ref, 0, b, rate) - step(stopped, 0, b, rate) for b in beats]

    report, renders = Report(), {}
    for fmt, path in exports.items():
        channels = read_wav(path)
        x = channels[0]
        frames = len(x)
        peak = max(abs(v) for c in channels for v in c)
        report.add(fmt, "length (frames)", f"{frames} of {length}", frames >= length)
        report.add(fmt, "peak (dBFS)", f"{db(peak * peak):.1f}", db(peak * peak) > MIN_PEAK_DB)
        if frames < length or db(peak * peak) <= MIN_PEAK_DB:
            continue
        same = max(residual_db(channels[1], channels[0], 0), -200.0) if len(channels) > 1 else -200.0
        report.add(fmt, "right vs left channel (dB)", f"{same:.1f}", same <= MATCH_DB)

        offset = align(x, ref, onset)
        res = residual_db(x, ref, offset)
        report.add(fmt, "offset (samples)", f"{offset:+d}", offset == 0)
        report.add(fmt, "residual vs offline (dB)", f"{res:.1f}", res <= MATCH_DB)

        # The program, judged against renders with and without beat ducks so
        # that a fault of the beat source does not count twice.
        own = min(residual_db(x, refs[n], align(x, refs[n], onset)) for n in ("program", "program-stopped"))
        other = min(residual_db(x, refs[n], align(x, refs[n], onset)) for n in ("default", "default-stopped"))
        report.add(fmt, "program: residual own/default (dB)", f"{own:.1f} / {other:.1f}",
                   own <= MATCH_DB and other > DIFFERENT_DB)

        kick = gain_against(x, offset, refs["without-kick"], events["kick"], rate)
        report.add(fmt, "kick note dip (dB)", f"{kick:.1f}", kick <= DIP_DB)
        for at in events["bursts"]:
            g = gain_against(x, offset, refs["without-sidechain"], at, rate)
            report.add(fmt, f"sidechain dip at {at} (dB)", f"{g:.1f}", g <= DIP_DB)

        starts = duck_starts(x, offset, refs["program-stopped"], beats, rate)
        renders[fmt] = (x, offset, starts)
        report.add(fmt, "beat duck starts (samples from beat)", figures(starts),
                   all(s is not None and abs(s) <= BEAT_SLACK for s in starts))
        # Level steps across each beat and between beats, against the same
        # steps of the render without beat ducks (the notes' own decay).
        steps = [step(x, offset, b, rate) - step(stopped, 0, b, rate) for b in beats]
        dipped = sum(s <= DIP_DB for s in steps)
        report.add(fmt, "beat dips (dB, beats 1..)", " ".join(f"{s:.1f}" for s in steps),
                   dipped == len(beats))
        mids = [step(x, offset, m, rate) - step(stopped, 0, m, rate) for m in between]
        report.add(fmt, "between-beat steps (dB)", " ".join(f"{s:.1f}" for s in mids),
                   all(s > NO_DIP_DB for s in mids))
        report.add(fmt, "beats ducked", f"{dipped} of {len(beats)}", dipped == len(beats))

    print("offline render: beat dips (dB)", " ".join(f"{s:.1f}" for s in expected_step),
          "; beat duck starts", figures(duck_starts(ref, 0, refs["program-stopped"], beats, rate)))
    if "LV2" in renders and "VST3" in renders:
        (a, oa, sa), (b, ob, sb) = renders["LV2"], renders["VST3"]
        res = residual_db(a, [b[i + ob] if 0 <= i + ob < len(b) else 0.0 for i in range(length)], oa)
        report.add("LV2/VST3", "residual (dB)", f"{res:.1f}", res <= MATCH_DB)
        deltas = [None if p is None or q is None else p - q for p, q in zip(sa, sb)]
        report.add("LV2/VST3", "beat duck start LV2 - VST3 (samples)", figures(deltas),
                   all(d is not None and abs(d) <= BEAT_SLACK for d in deltas))

    report.print()
    if report.failed:
        print("failed:", "; ".join(report.failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
