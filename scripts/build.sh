#!/usr/bin/env bash
# Sets up the machine (packages, JUCE), builds BULTA in Release with its tests
# and benchmarks, and installs BULTA.vst3 into ~/.vst3 and BULTA.lv2 into
# ~/.lv2 for the user who runs it.
#
#   BULTA_BUILD_DIR   build folder (default: build)
#   BULTA_JUCE_DIR    an existing JUCE 8 tree to use instead of the fetched one
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${BULTA_BUILD_DIR:-build}"

if [ -n "${BULTA_JUCE_DIR:-}" ]; then
  juce_dir="$BULTA_JUCE_DIR"
else
  juce_dir="$(bash scripts/setup.sh | tail -n 1)"
fi

generator=()
if command -v ninja > /dev/null; then generator=(-G Ninja); fi
if [ -f "$build_dir/CMakeCache.txt" ]; then generator=(); fi

cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBULTA_JUCE_DIR="$juce_dir" \
  -DBULTA_COPY_AFTER_BUILD=ON
cmake --build "$build_dir" --parallel "$(nproc)"
