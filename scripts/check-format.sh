#!/usr/bin/env bash
# Fails when a C or C++ source of the product, its tests or its benchmarks
# does not match .clang-format as Debian 12's clang-format 14 formats it, and
# lists those files (fix them with `clang-format-14 -i FILE`). Recorded test
# data is left as it was recorded.
#
#   scripts/check-format.sh
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=clang-format-14
command -v "$formatter" > /dev/null || formatter=clang-format
"$formatter" --version | grep -q "version 14\." || {
  echo "check-format: needs clang-format 14 (Debian package clang-format-14)" >&2
  exit 2
}

mapfile -t files < <(git ls-files -- 'processor/*' 'engine/*' 'editor/*' 'sprak/*' 'tests/*' 'benchmarks/*' \
  | grep -E '\.(c|cpp|h)$' | grep -v '^tests/data/')
unformatted=()
for f in "${files[@]}"; do
  "$formatter" --dry-run -Werror "$f" > /dev/null 2>&1 || unformatted+=("$f")
done

if [ "${#unformatted[@]}" -gt 0 ]; then
  echo "check-format: ${#unformatted[@]} of ${#files[@]} sources do not match .clang-format:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "check-format: all ${#files[@]} sources match .clang-format" >&2
