#!/usr/bin/env python3
"""Checks Ardour's exports of a session whose Cutoff carries an automation
lane (scripts/ardour/port-automation.sh): on BULTA.lv2's control port and on
the VST3's parameter.

port-automation.py --sweep-from S WITHOUT_LANE.wav FORMAT=EXPORT.wav [...]

WITHOUT_LANE.wav is the offline render of the same notes and program without
the lane (bulta_render_notes); S is the first sample at which the lane leaves
the parameter's default. Prints a table of figures and exits 1 when a check
fails:
  - the lane plays: up to one cycle before S an export equals the render
    without the lane (the lane holds the default there), it departs from it
    in the cycle the lane's value reaches the plug-in (the LV2 at the first
    cycle start after S, the VST3 at the start of the cycle holding S), and
    over the sweep it differs from it clearly;
  - the LV2 port's lane plays as the VST3 parameter's: the two exports are
    the same up to the VST3's departure and differ over the sweep by far
    less than either differs from the render without the lane.

Why not bit for bit: Ardour 7 drives the two formats' automation differently.
For an LV2 it splits its processing cycle at the lane's points and sets the
port to the lane's value at the start of each (part) cycle. A VST3 cycle is
not split: Ardour queues the value at the cycle's start, the lane's points
inside it and the value at the cycle's end (sample offset = cycle length),
and JUCE's VST3 wrapper applies the last point of a parameter's queue to the
whole block. So the VST3 plays each cycle with the lane's value at the
cycle's end, one cycle (1024 samples with ardour7-export) ahead of the LV2:
it leaves the default a cycle earlier (47360 against 48384 here, the VST3's
once at 47376: its export's cycles then fell 16 samples later), and along the sweep its cutoff leads the LV2's by the lane's change over one
cycle, at most 0.021 (on the steepest segment, 0.3 -> 0.05 in 0.25 s). That
leaves about -56 dB between the exports over the sweep (-44 dB in its
steepest second); before and after the stretch where the lead changes the
sound (0.99 .. 3.92 s here) they are the same bit for bit.

Standard library only (the helpers of analyse.py)."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from analyse import Report, read_wav, residual_db  # noqa: E402

RATE = 48000
# ardour7-export runs the session in cycles of this many samples (the dummy
# backend's period); the VST3 takes the lane's value one cycle ahead.
CYCLE = 1024
# Where the lane holds the default, an export is the render without the lane
# (bit for bit in these runs; a note one sample off leaves about -31 dB).
MATCH_DB = -70.0
# The lane plays: over the sweep the export departs from the render without
# the lane by at least this much (about -23 dB here; an export that ignores
# the lane equals that render, -inf).
PLAYS_DB = -30.0
# Where an export leaves the render without the lane, against S: the LV2 at
# the first start of a cycle after S, the VST3 at the start of the cycle
# holding S (lo < departure - S <= hi).
DEPARTS = {"LV2": (0, CYCLE), "VST3": (-CYCLE, 0)}
# The LV2 and VST3 exports over the sweep: the one-cycle lead leaves about
# -56 dB; an LV2 lane not played leaves -23 dB, a reversed one -13 dB. (A lane
# 1000 samples late leaves only about -50 dB: the LV2's departure, a cycle
# late in these runs, catches that one; a lane less than a cycle late may
# pass.)
SAME_DB = -45.0


def figure(value):
    return "identical" if value == float("-inf") else f"{value:.1f}"


def departure(x, ref):
    """The first sample at which x differs from ref, or None."""
    return next((i for i, (a, b) in enumerate(zip(x, ref)) if a != b), None)


def per_second(x, ref, length):
    return " ".join(figure(residual_db(x, ref, 0, s, min(s + RATE, length))) for s in range(0, length, RATE))


def main(argv):
    if len(argv) < 5 or argv[1] != "--sweep-from":
        print(__doc__)
        return 2
    sweep = int(argv[2])
    ref = read_wav(argv[3])[0]
    length = len(ref)
    exports = dict(a.split("=", 1) for a in argv[4:])

    report, renders = Report(), {}
    for fmt, path in exports.items():
        x = read_wav(path)[0]
        frames = len(x)
        report.add(fmt, "length (frames)", f"{frames} of {length}", frames >= length)
        if frames < length:
            continue
        x = x[:length]
        before = residual_db(x, ref, 0, 0, sweep - CYCLE)
        report.add(fmt, f"before {sweep - CYCLE}: residual vs without the lane (dB)", figure(before), before <= MATCH_DB)
        first = departure(x, ref)
        lo, hi = DEPARTS.get(fmt, (-CYCLE, CYCLE))
        report.add(fmt, f"first sample off the render without the lane (in {sweep + lo + 1} .. {sweep + hi})",
                   str(first), first is not None and lo < first - sweep <= hi)
        plays = residual_db(x, ref, 0, sweep, length)
        report.add(fmt, f"the lane plays: residual vs without the lane from {sweep} (dB)", figure(plays),
                   plays >= PLAYS_DB)
        report.add(fmt, "residual vs without the lane, each second (dB)", per_second(x, ref, length), True)
        renders[fmt] = (x, first)

    if "LV2" in renders and "VST3" in renders:
        (a, first_a), (b, first_b) = renders["LV2"], renders["VST3"]
        same = residual_db(a, b, 0, sweep, length)
        report.add("LV2/VST3", f"residual from {sweep} (dB)", figure(same), same <= SAME_DB)
        report.add("LV2/VST3", "residual each second (dB)", per_second(a, b, length), True)
        lead = None if first_a is None or first_b is None else first_a - first_b
        report.add("LV2/VST3", "VST3 leaves the default ahead of the LV2 by (samples)", str(lead), True)
        differing = [i for i in range(length) if a[i] != b[i]]
        where = f"{differing[0]} .. {differing[-1]}" if differing else "none"
        report.add("LV2/VST3", "samples that differ (first .. last)", f"{len(differing)} of {length}: {where}",
                   not differing or differing[0] == first_b)

    report.print()
    if report.failed:
        print("failed:", "; ".join(report.failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
