#!/usr/bin/env python3
"""Checks that Ardour's export of a session whose BULTA is set to "HQ when
rendering" played in HQ: the host marked the export as offline (a VST3's
offline processing mode, an LV2's free-wheeling port), and BULTA followed it.

quality.py HQ.wav NORMAL.wav FORMAT=EXPORT.wav [FORMAT=EXPORT.wav ...]

HQ.wav and NORMAL.wav are offline renders of the same notes, program,
sidechain and transport (bulta_render_notes --quality hq / normal). An
export matches the HQ render as closely as scripts/ardour/analyse.py asks of
any export (MATCH_DB), and lies far from the Normal one: the two qualities
differ by their filters' group delay and by the aliasing HQ removes, far
above that. Prints a line for each export and exits 1 when one fails."""
import sys

from analyse import MATCH_DB, read_wav, residual_db

# HQ's output lies 4 to 6 samples behind Normal's: against each other the
# two renders of a bass differ by far more than an export may.
APART_DB = -40.0


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    hq = read_wav(argv[0])[0]
    normal = read_wav(argv[1])[0]
    apart = residual_db(normal, hq, 0)
    print(f"quality: Normal against HQ, offline: {apart:.1f} dB")
    status = 0 if apart > APART_DB else 1
    if status:
        print("quality: the two offline renders are too close to tell the export's quality", file=sys.stderr)
    for spec in argv[2:]:
        fmt, _, path = spec.partition("=")
        left = read_wav(path)[0]
        against_hq = residual_db(left, hq, 0)
        against_normal = residual_db(left, normal, 0)
        ok = against_hq <= MATCH_DB and against_normal > APART_DB
        print(f"quality: {fmt} export, HQ when rendering: {against_hq:.1f} dB from HQ, "
              f"{against_normal:.1f} dB from Normal: {'ok' if ok else 'FAILED (not rendered in HQ)'}")
        status |= 0 if ok else 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
