#!/usr/bin/env python3
"""Checks that Ardour's export of a session whose BULTA is set to "HQ when
rendering" played in HQ: the host marked the export as offline (a VST3's
offline processing mode, an LV2's free-wheeling port), and BULTA followed it.

quality.py EVENTS.json HQ.wav HQ-STOPPED.wav NORMAL.wav FORMAT=EXPORT.wav [...]

HQ.wav and NORMAL.wav are offline renders of the session's notes, program,
sidechain and playing transport (bulta_render_notes --quality hq / normal),
HQ-STOPPED.wav the HQ one with the transport stopped (no beat ducks). An
export matches the HQ render as closely as scripts/ardour/analyse.py asks of
any export (MATCH_DB), and lies far from the Normal one: the two qualities
differ by their filters' group delay and by the aliasing HQ removes, far
above that. Its beat ducks start within HQ_SLACK samples of their beats: HQ's
filters shift the whole output by 4 to 6 samples, duck included. Prints a
line for each export and exits 1 when one fails."""
import json
import sys
from pathlib import Path

from analyse import MATCH_DB, duck_starts, figures, read_wav, residual_db

# HQ's output lies 4 to 6 samples behind Normal's: against each other the
# two renders of a bass differ by far more than an export may.
APART_DB = -40.0
# Where a beat duck of HQ starts, in samples after its beat (0.125 ms at
# 48 kHz): the output stage's group delay.
HQ_SLACK = (0.0, 6.0)


def main(argv):
    if len(argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    events = json.loads(Path(argv[0]).read_text())
    rate, beat, length = events["rate"], events["beat"], events["length"]
    beats = [k * beat for k in range(1, length // beat)]
    hq, stopped, normal = (read_wav(p)[0] for p in argv[1:4])
    apart = residual_db(normal, hq, 0)
    print(f"quality: Normal against HQ, offline: {apart:.1f} dB")
    status = 0 if apart > APART_DB else 1
    if status:
        print("quality: the two offline renders are too close to tell the export's quality", file=sys.stderr)
    print(f"quality: offline HQ render, beat duck starts (samples from beat): {figures(duck_starts(hq, 0, stopped, beats, rate))}")
    for spec in argv[4:]:
        fmt, _, path = spec.partition("=")
        x = read_wav(path)[0]
        against_hq = residual_db(x, hq, 0)
        against_normal = residual_db(x, normal, 0)
        starts = duck_starts(x, 0, stopped, beats, rate)
        on_beat = all(s is not None and HQ_SLACK[0] <= s <= HQ_SLACK[1] for s in starts)
        ok = against_hq <= MATCH_DB and against_normal > APART_DB and on_beat
        print(f"quality: {fmt} export, HQ when rendering: {against_hq:.1f} dB from HQ, "
              f"{against_normal:.1f} dB from Normal; beat duck starts {figures(starts)}: "
              f"{'ok' if ok else 'FAILED'}")
        status |= 0 if ok else 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
