#!/usr/bin/env bash
# Sets up the machine (packages, JUCE) and configures a Release build of BULTA.
#
#   bash scripts/configure.sh <build folder> [more CMake arguments...]
#
#   BULTA_JUCE_DIR    an existing JUCE 8 tree to use instead of the fetched one
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${1:?usage: configure.sh <build folder> [CMake arguments...]}"
shift

if [ -n "${BULTA_JUCE_DIR:-}" ]; then
  juce_dir="$BULTA_JUCE_DIR"
else
  juce_dir="$(bash scripts/setup.sh | tail -n 1)"
fi

generator=()
if command -v ninja > /dev/null; then generator=(-G Ninja); fi
if [ -f "$build_dir/CMakeCache.txt" ]; then generator=(); fi

cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBULTA_JUCE_DIR="$juce_dir" "$@"
