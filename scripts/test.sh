#!/usr/bin/env bash
# Builds (see build.sh) and runs every test under a virtual display, since the
# editor tests paint real components.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh
build_dir="${BULTA_BUILD_DIR:-build}"
xvfb-run -a -s "-screen 0 1280x800x24" ctest --test-dir "$build_dir" --output-on-failure --timeout 300
