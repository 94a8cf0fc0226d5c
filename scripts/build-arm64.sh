#!/usr/bin/env bash
# Builds BULTA for 64-bit ARM Linux (aarch64) on a Debian 12 x86-64 machine:
# BULTA.lv2 and BULTA.vst3 (its binary in Contents/aarch64-linux/) in
# <build folder>/BULTA_artefacts/Release/. Sets the machine up first
# (scripts/setup-arm64.sh: the cross compiler, the arm64 libraries, qemu-user,
# which runs JUCE's LV2 description writer on the arm64 plug-in). Nothing is
# copied into the home folder.
#
#   bash scripts/build-arm64.sh [more targets...]
#
#   BULTA_ARM64_BUILD_DIR  build folder (default: build-arm64)
#   BULTA_JUCE_DIR         an existing JUCE 8 tree to use instead of the fetched one
#   BULTA_JOBS             parallel jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${BULTA_ARM64_BUILD_DIR:-build-arm64}"

juce_dir="$(bash scripts/setup-arm64.sh | tail -n 1)"
if [ -n "${BULTA_JUCE_DIR:-}" ]; then juce_dir="$BULTA_JUCE_DIR"; fi

generator=()
if command -v ninja > /dev/null; then generator=(-G Ninja); fi
if [ -f "$build_dir/CMakeCache.txt" ]; then generator=(); fi

# The host test (a second copy of JUCE with plug-in hosting) stays out: the
# emulated tests load the plug-in through lilv instead.
cmake -S . -B "$build_dir" "${generator[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBULTA_JUCE_DIR="$juce_dir" \
  -DBULTA_BUILD_HOST_TEST=OFF -DBULTA_COPY_AFTER_BUILD=OFF
cmake --build "$build_dir" --parallel "${BULTA_JOBS:-$(nproc)}" --target BULTA_VST3 BULTA_LV2 "$@"
