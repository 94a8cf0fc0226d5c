#!/usr/bin/env python3
"""Plans and checks the jalv renders of BULTA, a host that plays the
plug-in through its control ports only (scripts/jalv-test.sh).

ports.py plan BUNDLE WORK
    Writes into WORK what the shell script runs: "instances" (one line per
    jalv instance: its JACK name and the port values it sets as SYMBOL=VALUE,
    none for the default), "sequence" (jack_midiseq's loop and notes),
    "tempo" (the transport's tempo), "duck-instances" (the instances the
    rolling transport is recorded from) and "programs" (the factory
    programs' names). The programs' port values come from the bundle, as a
    host applies its presets to the ports.
ports.py check WORK RECORDINGS RENDER
    Reads RECORDINGS/stopped.wav (every instance, transport stopped) and
    RECORDINGS/rolling.wav (the duck instances, transport rolling), renders
    the same notes offline into WORK with RENDER (bulta_render_notes) for
    each factory program and prints one line per check. Exits 0 when every
    check passes, 1 when one fails and 3 when a recording is broken (no run
    of whole loops that repeat, or an instance silent), which the shell
    script then makes once more.

JACK plays the loop from wherever its clients happen to start, so nothing
is compared sample by sample with the offline render: every figure is taken
from whole loops (a loop's RMS, its spectrum and its envelope do not depend
on where the loop starts). The instances of one recording share one clock
and one sequencer, so they can be compared frame by frame with each other.
Standard library only."""
import array
import math
import operator
import re
import statistics
import struct
import subprocess
import sys
from pathlib import Path

RATE = 48000
LOOP = 32768  # samples, a power of two for the FFT: 0.68 s
# The loop, (start, note, length) in samples. jack_midiseq plays every note
# at velocity 64. Note 45 (A2) twice; between them note 36, the default kick
# note, ducks what still sounds of the first one (a kick note's note-off
# does nothing; played as a bass note, it sounds as long as the others).
SEQUENCE = [(0, 45, 10000), (8192, 36, 8000), (16384, 45, 10000)]
VELOCITY = 64
# One beat a loop while the transport rolls, so the beat ducks repeat with
# the notes: 87.890625 BPM.
TEMPO = 60.0 * RATE / LOOP
FRAME = 256  # envelope frames, samples

STOPPED_LOOPS = 3  # loops analysed in the stopped recording
ROLLING_LOOPS = 2  # and in the rolling one
SKIP = 4096        # samples left out at the start of a recording
# In a sound recording the envelope of each loop repeats within 0.1 dB
# (the oscillator's phase runs on from note to note, so the samples do not
# repeat); a dropped or late JACK cycle leaves a gap of 85 ms.
REPEAT_DB = 1.0

# Against the offline render of the same program.
RMS_TOLERANCE_DB = 0.5
CENTROID_TOLERANCE = 0.05  # relative
BAND_TOLERANCE_DB = 1.5    # each octave band's share of the power
BAND_FLOOR_DB = -30.0      # bands below this share are not compared
BANDS = [0, 40, 80, 160, 320, 640, 1280, 2560, 5120, 10240, RATE / 2]
# The default render must be at least this far (in tolerances) from each
# program other than the default.
DIFFERS = 3.0
# Octave, output and kick note against the default render.
OCTAVE_TOLERANCE = 0.03       # relative, on the ratio of the fundamentals
OUTPUT = -9.5                 # dB
OUTPUT_TOLERANCE_DB = 0.1
SHAPE_TOLERANCE_DB = 0.2      # output changes the level, not the spectrum
KICK_NOTE = 45
# Tight scales the decay time by 1 - 0.45 tight: 0.71 (tight 1) and 1.29
# (tight 0) times the default's (tight 0.5), the decay rate by the inverse.
TIGHT_TOLERANCE = 0.05        # on the ratio of the decay rates
# The duck's depth 0.7 (the default) gives a dip to 0.3, -10.5 dB.
DUCK_DEPTH = 0.7
DUCK_TOLERANCE_DB = 1.5
NO_DUCK_DB = 0.5              # largest difference without beat ducks

DEFAULTS = {"octave": -1, "wave": 0, "flask": 0.15, "decay": 0.3, "material": 0, "click": 0.5,
            "snap": 0.35, "cutoff": 0.3, "qbite": 0.2, "duck": 0.7, "kicknote": 36, "stress": 0,
            "tight": 0.5, "ducksrc": 1, "output": 0}


def note_hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def presets(bundle):
    """The factory programs as the bundle's manifest states them for a host
    that sets ports: (program index, name, {symbol: value})."""
    text = (Path(bundle) / "manifest.ttl").read_text(encoding="utf-8")
    names, programs, values = {}, {}, {}
    for uri, body in re.findall(r"<([^>]*:preset\d+)>(.*?)\s\.\s*(?=<|#|@|$)", text, re.S):
        label = re.search(r'rdfs:label\s+"([^"]*)"', body)
        if label:
            names[uri] = label.group(1)
        program = re.search(r':Program>\s+"(\d+)"', body)
        if program:
            programs[uri] = int(program.group(1))
        for symbol, value in re.findall(r'lv2:symbol\s+"(\w+)"\s*;\s*pset:value\s+([-+0-9.eE]+)', body):
            values.setdefault(uri, {})[symbol] = float(value)
    found = []
    for uri, program in sorted(programs.items(), key=lambda item: item[1]):
        ports = values.get(uri, {})
        if len(ports) != 12 or not set(ports) <= set(DEFAULTS):
            raise ValueError(f"{uri}: expected the twelve port values of a program, found {sorted(ports)}")
        found.append((program, names.get(uri, uri), ports))
    if len(found) < 2:
        raise ValueError(f"{bundle}: no factory programs with port values")
    return found


def value_text(value):
    return ("%.6f" % value).rstrip("0").rstrip(".")


def instances(bundle):
    """(JACK name, {symbol: value}) of every instance; the ports each sets."""
    result = [("default", {})]
    for program, _, ports in presets(bundle):
        if program > 0:
            result.append((f"program{program}", ports))
    result += [("octave0", {"octave": 0}), ("octave-2", {"octave": -2}),
               ("output", {"output": OUTPUT}), ("kicknote", {"kicknote": KICK_NOTE}),
               ("tight1", {"tight": 1}), ("tight0", {"tight": 0}),
               # A long decay, so that a beat duck lands in a sounding note
               # wherever the beat falls in the loop, and a kick note the
               # loop does not play, so that the beat's are the only ducks.
               ("ducksrc1", {"decay": 1, "kicknote": 0}),
               ("ducksrc0", {"decay": 1, "kicknote": 0, "ducksrc": 0})]
    return result


DUCK_INSTANCES = ["ducksrc1", "ducksrc0"]


def plan(bundle, work):
    work = Path(work)
    (work / "programs").write_text("".join(f"{program} {name}\n" for program, name, _ in presets(bundle)),
                                   encoding="utf-8")
    lines = []
    for name, ports in instances(bundle):
        lines.append(" ".join([name] + [f"{s}={value_text(v)}" for s, v in ports.items()]))
    (work / "instances").write_text("\n".join(lines) + "\n")
    (work / "duck-instances").write_text("\n".join(DUCK_INSTANCES) + "\n")
    sequence = [str(LOOP)] + [str(v) for note in SEQUENCE for v in note]
    (work / "sequence").write_text(" ".join(sequence) + "\n")
    (work / "tempo").write_text(value_text(TEMPO) + "\n")


# ---------------------------------------------------------------- signals

def read_wav(path):
    """Channels of a 16/32-bit PCM or 32-bit float WAV as lists of floats."""
    data = Path(path).read_bytes()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    at, fmt = 12, None
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        body = data[at + 8:at + 8 + size]
        if tag == b"fmt ":
            code, channels, rate = struct.unpack_from("<HHI", body)
            bits = struct.unpack_from("<H", body, 14)[0]
            if code == 0xFFFE and size >= 26:
                code = struct.unpack_from("<H", body, 24)[0]
            fmt = (code, channels, rate, bits)
        elif tag == b"data" and fmt:
            code, channels, rate, bits = fmt
            if code == 3 and bits == 32:
                samples, scale = array.array("f"), 1.0
            elif code == 1 and bits == 32:
                samples, scale = array.array("i"), 1.0 / 2147483648.0
            elif code == 1 and bits == 16:
                samples, scale = array.array("h"), 1.0 / 32768.0
            else:
                raise ValueError(f"{path}: unsupported format {code}/{bits} bits")
            usable = len(body) - len(body) % (samples.itemsize * channels)
            samples.frombytes(body[:usable])
            if sys.byteorder == "big":
                samples.byteswap()
            return rate, [[v * scale for v in samples[c::channels]] for c in range(channels)]
        at += 8 + size + (size & 1)
    raise ValueError(f"{path}: no audio data")


def db(power):
    return 10.0 * math.log10(power) if power > 1e-30 else -300.0


def energy(x):
    return math.fsum(map(operator.mul, x, x))


def frames(x):
    """The power of each envelope frame of x, in dB."""
    return [db(energy(x[i:i + FRAME]) / FRAME) for i in range(0, len(x) - FRAME + 1, FRAME)]


def clean_start(channels, loops):
    """The first start (after SKIP, in whole frames) of `loops` whole loops in
    which the envelope of every channel repeats from loop to loop, where it
    is within 40 dB of its peak, with the largest difference in dB; None when
    the recording has no such run."""
    per_loop = LOOP // FRAME
    envelopes = [frames(x) for x in channels]
    count = min(len(e) for e in envelopes)
    for first in range(SKIP // FRAME, count - loops * per_loop + 1):
        worst = 0.0
        for e in envelopes:
            floor = max(e) - 40.0
            for j in range(loops - 1):
                at = first + j * per_loop
                for a, b in zip(e[at:at + per_loop], e[at + per_loop:at + 2 * per_loop]):
                    if max(a, b) >= floor:
                        worst = max(worst, abs(a - b))
            if worst > REPEAT_DB:
                break
        if worst <= REPEAT_DB:
            return first * FRAME, worst
    return None


_tables = {}


def fft_tables(n):
    if n not in _tables:
        bits = n.bit_length() - 1
        reverse = [int(format(i, "0%db" % bits)[::-1], 2) for i in range(n)]
        twiddles = [complex(math.cos(-2 * math.pi * k / n), math.sin(-2 * math.pi * k / n)) for k in range(n // 2)]
        _tables[n] = (reverse, twiddles)
    return _tables[n]


def fft(x):
    """Radix-2 FFT of a list of complex numbers (length a power of two)."""
    n = len(x)
    reverse, twiddles = fft_tables(n)
    a = [x[r] for r in reverse]
    size = 2
    while size <= n:
        half = size // 2
        w = twiddles[::n // size]
        if half < n // size:  # many short butterflies: one twiddle at a time
            for k in range(half):
                wk, lo, hi = w[k], a[k::size], a[k + half::size]
                t = [h * wk for h in hi]
                a[k::size] = [p + q for p, q in zip(lo, t)]
                a[k + half::size] = [p - q for p, q in zip(lo, t)]
        else:
            for s in range(0, n, size):
                lo, hi = a[s:s + half], a[s + half:s + size]
                t = [h * wk for h, wk in zip(hi, w)]
                a[s:s + half] = [p + q for p, q in zip(lo, t)]
                a[s + half:s + size] = [p - q for p, q in zip(lo, t)]
        size *= 2
    return a


def power_spectrum(x):
    """|X[k]|^2, k = 0 .. n/2, of a real signal of length n (a power of two)."""
    n = len(x)
    m = n // 2
    z = fft([complex(x[2 * i], x[2 * i + 1]) for i in range(m)])
    twiddles = fft_tables(n)[1]
    result = []
    for k in range(m + 1):
        zk, zc = z[k % m], z[(m - k) % m].conjugate()
        even, odd = (zk + zc) * 0.5, (zk - zc) * -0.5j
        v = even + (twiddles[k] if k < m else -1.0) * odd
        result.append(v.real * v.real + v.imag * v.imag)
    return result


def correlation(x, lag, start, length):
    """Normalised correlation of x with itself `lag` samples later."""
    a, b = x[start:start + length], x[start + lag:start + lag + length]
    norm = math.sqrt(energy(a) * energy(b))
    return math.fsum(map(operator.mul, a, b)) / norm if norm > 0 else 0.0


class Loop:
    """The figures of a signal's loops from `start` on (each loop's own, then
    averaged: the oscillator's phase differs from loop to loop)."""

    def __init__(self, x, start, loops):
        segments = [x[start + j * LOOP:start + (j + 1) * LOOP] for j in range(loops)]
        self.rms_db = db(math.fsum(energy(s) for s in segments) / (loops * LOOP))
        spectra = [power_spectrum(s) for s in segments]
        self.power = [math.fsum(p) / loops for p in zip(*spectra)]
        total = math.fsum(self.power[1:])
        hz = RATE / LOOP
        self.centroid = math.fsum(k * hz * p for k, p in enumerate(self.power)) / total
        self.bands = []
        for low, high in zip(BANDS, BANDS[1:]):
            share = math.fsum(p for k, p in enumerate(self.power) if low <= k * hz < high and k > 0) / total
            self.bands.append(db(share))
        powers = [[energy(s[i:i + FRAME]) / FRAME for i in range(0, LOOP, FRAME)] for s in segments]
        self.envelope = [db(math.fsum(p) / loops) for p in zip(*powers)]
        self.f0 = statistics.median(self.fundamental(s) for s in segments)

    def fundamental(self, x):
        """The frequency of the loudest note of one loop, from 40 ms after its
        start (past most of the snap sweep, which every note starts with),
        by the lag of the strongest normalised autocorrelation over 50 ms:
        found on a signal averaged over 8 samples, then to the sample and
        between samples."""
        e = self.envelope
        top = max(range(len(e)), key=lambda i: e[i])
        start, length = top * FRAME + int(0.04 * RATE), int(0.05 * RATE)
        shortest, longest = RATE // 400, RATE // 20  # lags, samples
        x = (x + x)[start:start + length + longest + 16]  # the loop wraps around
        coarse = [math.fsum(x[i:i + 8]) / 8 for i in range(0, len(x) - 7, 8)]
        r = {lag: correlation(coarse, lag, 0, length // 8) for lag in range(shortest // 8, longest // 8 + 1)}
        best = max(r.values())
        # The shortest lag that comes near the best (not a multiple of the period).
        lag = min(k for k, v in r.items() if v >= best - 0.05 and r.get(k - 1, -2) <= v >= r.get(k + 1, -2))
        fine = {k: correlation(x, k, 0, length) for k in range(8 * lag - 12, 8 * lag + 13)}
        k = max(fine, key=fine.get)
        if k - 1 in fine and k + 1 in fine:
            a, b, c = fine[k - 1], fine[k], fine[k + 1]
            k += 0.5 * (a - c) / (a - 2 * b + c) if a - 2 * b + c < 0 else 0.0
        return RATE / k

    def score(self, other):
        """The largest difference from another loop, in tolerances, with the
        three differences (RMS in dB, relative centroid, worst band in dB)."""
        rms = self.rms_db - other.rms_db
        centroid = self.centroid / other.centroid - 1.0
        band = max((abs(a - b) for a, b in zip(self.bands, other.bands) if max(a, b) >= BAND_FLOOR_DB), default=0.0)
        score = max(abs(rms) / RMS_TOLERANCE_DB, abs(centroid) / CENTROID_TOLERANCE, band / BAND_TOLERANCE_DB)
        return score, rms, centroid, band

    def onsets(self):
        """Notes that start in the loop: envelope frames rising by 12 dB or more
        to within 20 dB of the loop's peak (the loop wraps around)."""
        peak = max(self.envelope)
        e = self.envelope
        return sum(1 for i in range(len(e)) if e[i] >= peak - 20.0 and e[i] - e[i - 1] >= 12.0)

    def decay_rate(self):
        """dB per second the loudest note falls from 10 to 40 dB below the
        loop's peak: a line through the envelope, smoothed over four frames
        (a low note's period is longer than a frame), in that range."""
        n = len(self.envelope)
        power = [10.0 ** (v / 10.0) for v in self.envelope]
        e = [db(math.fsum(power[(i + j) % n] for j in range(4)) / 4) for i in range(n)]
        top = max(range(n), key=lambda i: e[i])
        points = []
        for j in range(1, n):
            v = e[(top + j) % n]
            if v < e[top] - 40.0:
                break
            if v <= e[top] - 10.0:
                points.append((j * FRAME / RATE, v))
        if len(points) < 3:
            return float("nan")
        mt = math.fsum(t for t, _ in points) / len(points)
        mv = math.fsum(v for _, v in points) / len(points)
        slope = math.fsum((t - mt) * (v - mv) for t, v in points) / math.fsum((t - mt) ** 2 for t, _ in points)
        return -slope


# ---------------------------------------------------------------- checks

class Report:
    def __init__(self):
        self.failures = 0

    def line(self, name, ok, text):
        print(f"jalv-test: {name}: {text} -> {'ok' if ok else 'FAIL'}", flush=True)
        if not ok:
            self.failures += 1


def render_reference(render, work, program):
    notes = Path(work) / "notes.txt"
    if not notes.exists():
        events = []
        for loop in range(STOPPED_LOOPS + 1):
            for start, note, length in SEQUENCE:
                at = loop * LOOP + start
                events += [(at, note, "on"), (at + length, note, "off")]
        events.sort(key=lambda e: e[0])
        notes.write_text("".join(f"{at} {note} {VELOCITY} {kind}\n" for at, note, kind in events))
    out = Path(work) / f"reference-{program}.wav"
    seconds = (STOPPED_LOOPS + 1) * LOOP / RATE
    subprocess.run([render, "--notes", str(notes), "--out", str(out), "--program", str(program), "--stopped",
                    "--block", "4096", "--rate", str(RATE), "--seconds", repr(seconds)], check=True)
    rate, channels = read_wav(out)
    if rate != RATE:
        raise ValueError(f"{out}: {rate} Hz")
    # The first loop starts from silence; the others repeat.
    return Loop(channels[0], LOOP, STOPPED_LOOPS)


def check(work, recordings, render):
    work, recordings = Path(work), Path(recordings)
    bundle_instances = [line.split() for line in (work / "instances").read_text().splitlines() if line.strip()]
    names = [fields[0] for fields in bundle_instances]
    settings = {fields[0]: dict(f.split("=", 1) for f in fields[1:]) for fields in bundle_instances}
    duck_names = (work / "duck-instances").read_text().split()
    program_names = dict(line.split(" ", 1) for line in (work / "programs").read_text(encoding="utf-8").splitlines())

    rate, stopped = read_wav(recordings / "stopped.wav")
    rate2, rolling = read_wav(recordings / "rolling.wav")
    if rate != RATE or rate2 != RATE or len(stopped) != len(names) or len(rolling) != len(duck_names):
        print(f"jalv-test: recordings: {rate} Hz, {len(stopped)} channels; {rate2} Hz, {len(rolling)} channels; "
              f"expected {RATE} Hz, {len(names)} and {len(duck_names)} channels")
        return 3
    broken = False
    for label, channels, loops in (("stopped", stopped, STOPPED_LOOPS), ("rolling", rolling, ROLLING_LOOPS)):
        silent = [names[i] if label == "stopped" else duck_names[i]
                  for i, x in enumerate(channels) if max(map(abs, x), default=0.0) < 1e-4]
        found = clean_start(channels, loops) if not silent else None
        if found is None:
            print(f"jalv-test: {label} recording ({len(channels[0]) / RATE:.2f} s): "
                  + (f"silent: {' '.join(silent)}" if silent else f"no {loops} loops in a row that repeat"))
            broken = True
        else:
            print(f"jalv-test: {label} recording: {loops} loops from {found[0] / RATE:.2f} s of "
                  f"{len(channels[0]) / RATE:.2f} s repeat: envelopes within {found[1]:.2f} dB from loop to loop "
                  f"(broken above {REPEAT_DB} dB)")
            if label == "stopped":
                stopped_start = found[0]
            else:
                rolling_start = found[0]
    if broken:
        return 3

    notes = ", ".join(f"{note} at {start} for {length}" for start, note, length in SEQUENCE)
    print(f"jalv-test: the loop: {LOOP} samples at {RATE} Hz, notes {notes} (velocity {VELOCITY})")
    report = Report()
    loops = {name: Loop(stopped[i], stopped_start, STOPPED_LOOPS) for i, name in enumerate(names)}
    default = loops["default"]

    # The default and every factory program against the offline render.
    for name in ["default"] + [n for n in names if n.startswith("program")]:
        program = int(name[len("program"):]) if name != "default" else 0
        reference = render_reference(render, work, program)
        score, rms, centroid, band = loops[name].score(reference)
        played = loops[name]
        text = (f"RMS {played.rms_db:.2f} dB (render {reference.rms_db:.2f} ± {RMS_TOLERANCE_DB}), "
                f"centroid {played.centroid:.1f} Hz (render {reference.centroid:.1f} ± {CENTROID_TOLERANCE:.0%}), "
                f"octave bands within {band:.2f} dB (± {BAND_TOLERANCE_DB}): {score:.2f} of the tolerance")
        ok = score <= 1.0
        if program > 0:
            away = default.score(reference)[0]
            text += f"; the default is {away:.1f} times the tolerance away (at least {DIFFERS:.0f})"
            ok = ok and away >= DIFFERS
            label = (f"program {program} ({program_names.get(str(program), '?')}) by {len(settings[name])} ports "
                     f"vs render --program {program}")
        else:
            label = "default (no port set) vs render --program 0"
        report.line(label, ok, text)

    # Octave: the fundamental an octave up and down.
    for name, ratio in (("octave0", 2.0), ("octave-2", 0.5)):
        measured = loops[name].f0 / default.f0
        report.line(f"octave {settings[name]['octave']}", abs(measured / ratio - 1.0) <= OCTAVE_TOLERANCE,
                    f"fundamental {loops[name].f0:.2f} Hz, default {default.f0:.2f} Hz (note 45 at octave -1: "
                    f"{note_hz(45 - 12):.2f} Hz): ratio {measured:.3f}, expected {ratio} ± {OCTAVE_TOLERANCE:.0%}")

    # Output: the level moves by the value, the spectrum's shape stays.
    out = loops["output"]
    change = out.rms_db - default.rms_db
    shape = max(abs((a - out.rms_db) - (b - default.rms_db)) for a, b in
                zip(out.envelope, default.envelope) if b >= max(default.envelope) - 40.0)
    report.line(f"output {value_text(OUTPUT)}",
                abs(change - OUTPUT) <= OUTPUT_TOLERANCE_DB and shape <= SHAPE_TOLERANCE_DB,
                f"RMS {out.rms_db:.2f} dB, default {default.rms_db:.2f} dB: {change:+.2f} dB (expected "
                f"{OUTPUT:+} ± {OUTPUT_TOLERANCE_DB}); envelope shape within {shape:.3f} dB (± {SHAPE_TOLERANCE_DB})")

    # Kick note: note 45 ducks instead of sounding, note 36 plays in its stead.
    kick = loops["kicknote"]
    expected = note_hz(36) / note_hz(KICK_NOTE)
    measured = kick.f0 / default.f0
    report.line(f"kicknote {KICK_NOTE}", abs(measured / expected - 1.0) <= OCTAVE_TOLERANCE and kick.onsets() == 1
                and default.onsets() == 2,
                f"{kick.onsets()} note a loop (default {default.onsets()}), fundamental {kick.f0:.2f} Hz, default "
                f"{default.f0:.2f} Hz: ratio {measured:.3f}, expected note 36 / note 45 = {expected:.3f} "
                f"± {OCTAVE_TOLERANCE:.0%}")

    # Tight: the decay rate against the default's (tight 0.5).
    base = default.decay_rate()
    for name in ("tight1", "tight0"):
        t = float(settings[name]["tight"])
        expected = (1.0 - 0.45 * 0.5) / (1.0 - 0.45 * t)
        rate_ = loops[name].decay_rate()
        ratio = rate_ / base
        report.line(f"tight {value_text(t)}", abs(ratio / expected - 1.0) <= TIGHT_TOLERANCE,
                    f"decay {rate_:.0f} dB/s, default {base:.0f} dB/s: ratio {ratio:.3f}, expected {expected:.3f} "
                    f"± {TIGHT_TOLERANCE:.0%}")

    # Duck på: beat ducks only while the transport rolls, only with ducksrc 1.
    i1, i0 = names.index("ducksrc1"), names.index("ducksrc0")
    stopped_diff = frame_difference(stopped[i1], stopped[i0], stopped_start, STOPPED_LOOPS)
    rolling_diff = frame_difference(rolling[duck_names.index("ducksrc1")], rolling[duck_names.index("ducksrc0")],
                                    rolling_start, ROLLING_LOOPS)
    deepest = min(rolling_diff)
    dips = sum(1 for a, b in zip([rolling_diff[-1]] + rolling_diff, rolling_diff) if b <= -6.0 < a)
    expected_db = 20.0 * math.log10(1.0 - DUCK_DEPTH)
    worst_stopped = max(abs(v) for v in stopped_diff)
    ok = worst_stopped <= NO_DUCK_DB and abs(deepest - expected_db) <= DUCK_TOLERANCE_DB and dips == ROLLING_LOOPS
    report.line("ducksrc 1 vs 0", ok,
                f"transport stopped: within {worst_stopped:.2f} dB (± {NO_DUCK_DB}); rolling at {value_text(TEMPO)} "
                f"BPM (a beat a loop): ducksrc 1 dips to {deepest:.1f} dB (expected {expected_db:.1f} "
                f"± {DUCK_TOLERANCE_DB}), {dips} dips in {ROLLING_LOOPS} loops")

    return 1 if report.failures else 0


def frame_difference(a, b, start, loops):
    """Level of a against b, in dB, per envelope frame of `loops` whole loops
    from start, where b sounds (within 40 dB of its peak)."""
    levels = []
    for i in range(start, start + loops * LOOP, FRAME):
        levels.append((db(energy(a[i:i + FRAME]) / FRAME), db(energy(b[i:i + FRAME]) / FRAME)))
    peak = max(lb for _, lb in levels)
    return [la - lb for la, lb in levels if lb >= peak - 40.0]


def main(argv):
    if len(argv) == 4 and argv[1] == "plan":
        plan(argv[2], argv[3])
        return 0
    if len(argv) == 5 and argv[1] == "check":
        return check(argv[2], argv[3], argv[4])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
