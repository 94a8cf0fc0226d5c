#!/usr/bin/env python3
"""Writes a stereo WAV's channels over the two mono files of a recorded
region (NAME%L.wav and NAME%R.wav in an Ardour session's audio folder),
as 32-bit float of the files' own length: the region then plays that
audio without Ardour importing anything.

fill-region.py SOURCE.wav AUDIOFILES_DIR"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
from analyse import read_wav  # noqa: E402
from fixtures import write_float_wav  # noqa: E402


def main(source, folder):
    channels = read_wav(source)
    targets = {"L": sorted(Path(folder).glob("*%L.wav")), "R": sorted(Path(folder).glob("*%R.wav"))}
    if len(targets["L"]) != 1 or len(targets["R"]) != 1:
        sys.exit(f"fill-region: expected one %L and one %R file in {folder}")
    for side, channel in (("L", channels[0]), ("R", channels[-1])):
        target = targets[side][0]
        frames = len(read_wav(target)[0])
        samples = (channel + [0.0] * frames)[:frames]
        write_float_wav(target, [samples])


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
