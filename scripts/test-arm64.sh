#!/usr/bin/env bash
# Builds BULTA for 64-bit ARM (scripts/build-arm64.sh) with the tests that
# need no display and runs them under emulation (qemu-user):
#
# - the engine and processor tests, the real-time tests and the headless LV2
#   check (ctest; CMake runs each arm64 test program through qemu);
# - the arm64 lv2info reads the arm64 BULTA.lv2, and its description must be
#   the x86-64 build's, up to where the bundle lies and the order lilv lists
#   a field's values in (scripts/lv2info-canonical.py);
# - the voice renders the benchmarks' held note and busy part, and the samples
#   are compared with the x86-64 portable build's.
#
# The two comparisons need an x86-64 build with the benchmarks (scripts/build.sh;
# BULTA_BUILD_DIR, default build) and are left out, with a note, without one.
#
#   BULTA_ARM64_BUILD_DIR  arm64 build folder (default: build-arm64)
#   BULTA_BUILD_DIR        x86-64 build folder to compare with (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

arm_dir="${BULTA_ARM64_BUILD_DIR:-build-arm64}"
x86_dir="${BULTA_BUILD_DIR:-build}"
tools="${BULTA_CACHE_DIR:-$HOME/.cache/bulta}/arm64-tools"

bash scripts/build-arm64.sh bulta_engine_tests bulta_processor_audio_tests bulta_realtime_tests \
  bulta_processor_tests bulta_lv2_play bulta_render_scenario

# The tests that need no display (the editor and language tests paint
# windows; the host test is not built for arm64).
ctest --test-dir "$arm_dir" -L 'engine|processor|lv2' --output-on-failure --timeout 600 -j "$(nproc)"

status=0
arm_lv2="$arm_dir/BULTA_artefacts/Release/LV2/BULTA.lv2"
x86_lv2="$x86_dir/BULTA_artefacts/Release/LV2/BULTA.lv2"
uri="https://ruvalt.audio/plugins/bulta"

echo "--- arm64 LV2 description (arm64 lv2info under qemu)"
qemu-aarch64 "$tools/usr/bin/lv2info" --version > /dev/null
LV2_PATH="$(realpath "$arm_lv2/..")" qemu-aarch64 "$tools/usr/bin/lv2info" "$uri" | sed "s|$(realpath "$arm_lv2")|BUNDLE|g" | python3 scripts/lv2info-canonical.py > "$arm_dir/lv2info.txt"
grep -c "Port " "$arm_dir/lv2info.txt" | sed 's/^/ports: /'
if [ -d "$x86_lv2" ] && command -v lv2info > /dev/null; then
  LV2_PATH="$(realpath "$x86_lv2/..")" lv2info "$uri" | sed "s|$(realpath "$x86_lv2")|BUNDLE|g" | python3 scripts/lv2info-canonical.py > "$arm_dir/lv2info-x86_64.txt"
  if diff -u "$arm_dir/lv2info-x86_64.txt" "$arm_dir/lv2info.txt"; then
    echo "the arm64 description is the x86-64 one ($(wc -l < "$arm_dir/lv2info.txt") lines)"
  else
    echo "FAILED: the arm64 LV2 description differs from the x86-64 one"; status=1
  fi
else
  echo "no x86-64 bundle in $x86_lv2 (or no lv2info): description not compared"
fi

echo "--- samples: arm64 against the x86-64 portable build"
x86_render="$x86_dir/benchmarks/bulta_render_scenario"
if [ -x "$x86_render" ]; then
  for scenario in held busy; do
    "$x86_render" "$scenario" 4 "$arm_dir/$scenario-x86_64.f32" --portable
    qemu-aarch64 "$arm_dir/benchmarks/bulta_render_scenario" "$scenario" 4 "$arm_dir/$scenario-arm64.f32"
    python3 - "$scenario" "$arm_dir/$scenario-x86_64.f32" "$arm_dir/$scenario-arm64.f32" <<'PY' || status=1
import array, math, sys
name, a_path, b_path = sys.argv[1:]
raw_a, raw_b = open(a_path, "rb").read(), open(b_path, "rb").read()
a, b = array.array("f", raw_a), array.array("f", raw_b)
if len(a) != len(b) or not a:
    sys.exit(f"{name}: {len(a)} and {len(b)} samples")
same = sum(1 for x, y in zip(array.array("I", raw_a), array.array("I", raw_b)) if x == y)
worst = max(abs(x - y) for x, y in zip(a, b))
db = 20 * math.log10(worst) if worst > 0 else float("-inf")
print(f"{name}: {len(a)} samples, {same} bit-identical, largest difference {db:.1f} dBFS")
if not db < -90:
    sys.exit(f"{name}: the arm64 samples stray above -90 dB")
PY
  done
else
  echo "no x86-64 renderer in $x86_render: samples not compared"
fi
exit $status
