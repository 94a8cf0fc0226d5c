#!/bin/sh
# Renders the editor in Swedish and English to docs/images/editor-sv.png and
# docs/images/editor-en.png, and with the MIDI setup view open to
# docs/images/setup-sv.png and setup-en.png, and with the user's own sounds
# (the sound menu and the actions menu open) to docs/images/sounds-sv.png and
# sounds-en.png, using a virtual X display.
#   scripts/screenshots.sh [build folder]   (default: build)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target render_editor -j"$(nproc)"

mkdir -p "$root/docs/images"
xvfb-run -a "$build/tests/editor/render_editor" "$root/docs/images"
xvfb-run -a "$build/tests/editor/render_editor" --setup "$root/docs/images"
xvfb-run -a "$build/tests/editor/render_editor" --presets "$root/docs/images"
