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

bash scripts/configure.sh "$build_dir" -DBULTA_COPY_AFTER_BUILD=ON
cmake --build "$build_dir" --parallel "$(nproc)"
