#!/usr/bin/env bash
# Sets up a Debian 12 x86-64 machine to build BULTA for 64-bit ARM (aarch64)
# and to run the ARM build's tests under emulation: the usual set-up
# (scripts/setup.sh: packages and JUCE), Debian's cross compiler, the arm64
# libraries the plug-in and the tests build against (installed beside the
# amd64 ones through multiarch), and qemu-user, which runs arm64 programs on
# this machine.
#
# lv2info of lilv-utils is not co-installable across architectures (both
# would be /usr/bin/lv2info), so the arm64 one is unpacked into the cache
# instead and runs through qemu with the arm64 lilv libraries.
#
# Prints the path of the JUCE tree on its last line, as setup.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."

CACHE_DIR="${BULTA_CACHE_DIR:-$HOME/.cache/bulta}"
ARM64_TOOLS="$CACHE_DIR/arm64-tools"

juce_dir="$(bash scripts/setup.sh | tail -n 1)"

HOST_PACKAGES=(g++-aarch64-linux-gnu qemu-user)
ARM64_PACKAGES=(
  libc6-dev libstdc++-12-dev
  libfreetype-dev libfontconfig-dev libasound2-dev libjpeg-dev libpng-dev zlib1g-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # lilv for the headless LV2 check, and lv2info's libraries (lv2info
  # itself is unpacked below).
  liblilv-dev
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${HOST_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
for p in "${ARM64_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p:arm64" 2>/dev/null | grep -q "ok installed" || missing+=("$p:arm64")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup-arm64: installing ${missing[*]}" >&2
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    as_root dpkg --add-architecture arm64
  fi
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

if [ ! -x "$ARM64_TOOLS/usr/bin/lv2info" ]; then
  echo "setup-arm64: unpacking the arm64 lv2info into $ARM64_TOOLS" >&2
  work="$(mktemp -d)"
  chmod 755 "$work" # apt fetches as its own unprivileged user
  (cd "$work" && apt-get download -qq lilv-utils:arm64 >&2)
  mkdir -p "$ARM64_TOOLS"
  dpkg-deb -x "$work"/lilv-utils_*_arm64.deb "$ARM64_TOOLS"
  rm -rf "$work"
fi

echo "$juce_dir"
