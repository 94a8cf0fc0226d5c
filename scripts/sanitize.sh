#!/usr/bin/env bash
# Debug build with AddressSanitizer and UndefinedBehaviorSanitizer (clang, the
# asan-ubsan preset): JUCE's assertions and leak detector on, then the whole
# test suite under a virtual display. Fails on a failing test, a sanitizer
# report, or a JUCE assertion or leak report anywhere in the output (the
# plug-in the host test loads has its own JUCE, which reports to stderr).
set -euo pipefail
cd "$(dirname "$0")/.."

juce_dir="${BULTA_JUCE_DIR:-$(bash scripts/setup.sh --sanitizers | tail -n 1)}"
cmake --preset asan-ubsan -DBULTA_JUCE_DIR="$juce_dir" > /dev/null
cmake --build --preset asan-ubsan --parallel "$(nproc)"

log=build-asan-ubsan/test-output.log
status=0
xvfb-run -a -s "-screen 0 1280x800x24" ctest --preset asan-ubsan -V > "$log" 2>&1 || status=$?
grep -E "tests passed|tests failed" "$log" | tail -n 1
if [ "$status" -ne 0 ]; then
  grep -E -A 40 "ERROR: (Address|Leak)Sanitizer|runtime error:|\[  FAILED  \]" "$log" | head -n 300
  grep -E "^\s+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Child aborted|Exception)" "$log" || true
  echo "sanitize: tests failed (whole output in $log)" >&2
  exit 1
fi
if grep -E "JUCE Assertion failure|Leaked objects detected" "$log"; then
  echo "sanitize: JUCE reported an assertion or a leak (whole output in $log)" >&2
  exit 1
fi
