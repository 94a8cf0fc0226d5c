#!/usr/bin/env bash
# Builds the fuzz targets (clang with AddressSanitizer and UBSan, the
# asan-ubsan preset) and runs each for the given number of seconds, starting
# from the seeds in tests/fuzz/corpus/. Inputs the fuzzer finds go to
# build-asan-ubsan/fuzz/<target>/corpus, crashing inputs to .../findings.
# A finding stops the run with a non-zero status. The targets keep JUCE (and
# the value-text target its processor) up until the process exits, so JUCE's
# leak detector lists those objects at exit; that list is expected.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target...]
#   targets: state value-text preset (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(state value-text preset)

juce_dir="${BULTA_JUCE_DIR:-$(bash scripts/setup.sh --sanitizers | tail -n 1)}"
cmake --preset asan-ubsan -DBULTA_JUCE_DIR="$juce_dir" > /dev/null
cmake --build --preset asan-ubsan --parallel "$(nproc)" \
  --target $(printf 'bulta_fuzz_%s ' "${targets[@]//-/_}")

build=build-asan-ubsan
for t in "${targets[@]}"; do
  exe="$build/tests/fuzz/bulta_fuzz_${t//-/_}"
  work="$build/fuzz/$t"
  mkdir -p "$work/corpus" "$work/findings"
  echo "fuzz: $t for $seconds s" >&2
  # -timeout: an input that takes 10 s is a hang, reported as a finding (the
  # default, 20 minutes, would let one run past the whole CI's time).
  # intercept_tls_get_addr=0: see scripts/sanitize.sh.
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:verify_asan_link_order=0:intercept_tls_get_addr=0" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$exe" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$work/findings/" \
    "$work/corpus" "tests/fuzz/corpus/$t"
done
