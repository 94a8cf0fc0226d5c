#!/usr/bin/env bash
# Instructions per output sample of the voice, counted rather than timed (no
# load or clock on this machine changes a count): the benchmarks' held note
# and busy part (bulta_render_scenario), arm64 under qemu-user beside x86-64
# under callgrind (its AVX2 build where the processor has it, and the portable
# one). Each count is the difference between a 2 s and a 1 s render, so the
# program's start and set-up fall out.
#
# arm64: a small qemu plugin (benchmarks/qemu/InsnCount.c, compiled here)
# adds up the instructions of every translated block each time it runs.
#
#   bash scripts/count-instructions.sh [ARM64 BUILD] [X86-64 BUILD]
#   (defaults: build-arm64 build; needs scripts/test-arm64.sh or
#   build-arm64.sh bulta_render_scenario, and valgrind for the x86-64 side)
set -euo pipefail
cd "$(dirname "$0")/.."

arm_render="${1:-build-arm64}/benchmarks/bulta_render_scenario"
x86_render="${2:-build}/benchmarks/bulta_render_scenario"
samples=48000 # one second at 48 kHz: the difference between the two renders

plugin_dir="$(mktemp -d)"
trap 'rm -rf "$plugin_dir"' EXIT
cc -shared -fPIC -O2 -o "$plugin_dir/libinsncount.so" benchmarks/qemu/InsnCount.c

arm_count() {
  qemu-aarch64 -plugin "$plugin_dir/libinsncount.so" -d plugin "$arm_render" "$@" 2>&1 > /dev/null \
    | awk '/^instructions:/ { print $2 }'
}

x86_count() {
  local out
  out="$(mktemp)"
  valgrind --tool=callgrind --callgrind-out-file="$out" "$x86_render" "$@" > /dev/null 2>&1
  awk '/^(summary|totals):/ { print $2; exit }' "$out"
  rm -f "$out"
}

per_sample() { # counter, arguments after the scenario
  local counter="$1" scenario="$2"
  shift 2
  local one two
  one="$("$counter" "$scenario" 1 "$@")"
  two="$("$counter" "$scenario" 2 "$@")"
  awk -v a="$one" -v b="$two" -v n="$samples" 'BEGIN { printf "%.1f", (b - a) / n }'
}

printf '%-10s %14s %16s %18s\n' "case" "arm64" "x86-64 portable" "x86-64 AVX2/FMA"
# Each scenario with the Normal body, then with the high-quality one (--hq).
for scenario in held busy; do
  for quality in "" --hq; do
    arm="$(per_sample arm_count "$scenario" $quality)"
    portable="-" wide="-"
    if [ -x "$x86_render" ] && command -v valgrind > /dev/null; then
      portable="$(per_sample x86_count "$scenario" --portable $quality)"
      wide="$(per_sample x86_count "$scenario" $quality)"
    fi
    printf '%-10s %14s %16s %18s\n' "$scenario${quality:+ HQ}" "$arm" "$portable" "$wide"
  done
done
