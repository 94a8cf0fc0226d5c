#!/usr/bin/env bash
# Debug build with AddressSanitizer and UndefinedBehaviorSanitizer (clang, the
# asan-ubsan preset): JUCE's assertions and leak detector on, then the whole
# test suite under a virtual display. Fails on a failing test, a sanitizer
# report, or a JUCE assertion or leak report anywhere in the output (the
# plug-in the host test loads has its own JUCE, which reports to stderr).
#
# The preset's ASAN_OPTIONS turn off intercept_tls_get_addr: the
# __tls_get_addr interceptor of clang 14's sanitizer runtime (fixed from LLVM
# 17) takes a thread-local block that malloc happens to place at a certain
# page offset for one with a pre-2.25 glibc header and reads the words before
# it as an address and a length. The plug-ins the host test loads with
# dlopen keep their thread-locals in such blocks, and now and then
# LeakSanitizer's tracer followed the bogus range at exit and crashed
# ("Tracer caught signal 11"), failing a test that had passed.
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
  # Each report, then the failed tests by name. Either grep may find nothing
  # (a test that timed out, or a sanitizer's own fatal error, matches neither
  # the first pattern nor a gtest failure), and that must not end the script
  # before the names are printed.
  grep -E -A 40 "ERROR: (Address|Leak)Sanitizer|runtime error:|\[  FAILED  \]|Sanitizer has encountered a fatal error|Tracer caught signal" "$log" | head -n 300 || true
  grep -E "^\s+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Child aborted|Exception)" "$log" || true
  echo "sanitize: tests failed (whole output in $log)" >&2
  exit 1
fi
if grep -E "JUCE Assertion failure|Leaked objects detected" "$log"; then
  echo "sanitize: JUCE reported an assertion or a leak (whole output in $log)" >&2
  exit 1
fi
