#!/usr/bin/env bash
# Installs the build dependencies and fetches the Debian-patched JUCE 8 source tree.
#
# JUCE 8 has no binary package on Debian 12, but the next release carries its
# source package. We fetch it through a temporary, private apt configuration
# (the system's sources stay untouched), reusing the archive URI that apt
# already uses, verify the upstream tarball's checksum and unpack the patched
# tree into a cache outside the repository. A second run finds the tree and
# does nothing.
#
# With --sanitizers it also installs clang, its sanitizer runtimes and Ninja
# for the sanitizer and fuzz builds.
#
# Prints the path of the JUCE tree on its last line.
set -euo pipefail

JUCE_VERSION="8.0.6+ds-2"
JUCE_ORIG_SHA256="4126ec8066866a1ccbc9cdd2beac712fd51e55ac7f24d8fdc45077b187a358ef"
CACHE_DIR="${BULTA_CACHE_DIR:-$HOME/.cache/bulta}"
JUCE_DIR="$CACHE_DIR/juce-$JUCE_VERSION"

PACKAGES=(
  build-essential cmake pkg-config dpkg-dev file git
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg-dev libpng-dev zlib1g-dev libasound2-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
  # The host test types into the plug-ins' editors through the X server.
  libxtst-dev
  # The formatting check (scripts/check-format.sh).
  clang-format-14
  libfreetype-dev libfontconfig1-dev libflac-dev libvorbis-dev libogg-dev
  xvfb xauth fonts-dejavu-core imagemagick
  # The headless LV2 check (tests/tools/Lv2Play.cpp): lilv, and lv2info.
  liblilv-dev lilv-utils
  # The DAW check (scripts/ardour-test.sh): Ardour 7, run headless, and the
  # analysis of its renders.
  ardour python3
  # The port-only LV2 host checks (scripts/jalv-test.sh, scripts/jalv-ui-test.sh):
  # jalv on a private JACK server of its own (jackd2 brings jack_midiseq,
  # jack_rec and jack_transport), its GTK window driven by xdotool and found
  # with xwininfo.
  jalv jackd2 xdotool x11-utils x11-xkb-utils
)
# With --sanitizers also what the sanitizer and fuzz builds use (the
# asan-ubsan preset): clang with its sanitizer and libFuzzer runtimes, Ninja.
if [ "${1:-}" = "--sanitizers" ]; then
  PACKAGES+=(clang libclang-rt-14-dev ninja-build)
fi

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "setup: installing ${missing[*]}" >&2
    as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  fi
}

# The archive URI of the system's main Debian suite, as apt itself is configured.
archive_uri() {
  apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 2>/dev/null \
    | awk '$2 !~ /-/ { print $1; exit }'
}

fetch_juce() {
  local uri work
  uri="$(archive_uri)"
  if [ -z "$uri" ]; then
    echo "setup: no Debian archive URI found in the apt configuration" >&2
    exit 1
  fi
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' RETURN
  mkdir -p "$work/lists/partial" "$work/src"
  cat > "$work/sources.list" <<SRC
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri trixie main
SRC
  local aptopts=(
    -o "Dir::Etc::SourceList=$work/sources.list"
    -o "Dir::Etc::SourceParts=-"
    -o "Dir::State::Lists=$work/lists"
    -o "APT::Get::List-Cleanup=0"
  )
  echo "setup: fetching the JUCE $JUCE_VERSION source package" >&2
  apt-get "${aptopts[@]}" update -qq >&2
  (cd "$work/src" && apt-get "${aptopts[@]}" source --download-only -qq "juce=$JUCE_VERSION" >&2)

  local orig
  orig="$(ls "$work"/src/juce_*.orig.tar.* | head -n 1)"
  echo "$JUCE_ORIG_SHA256  $orig" | sha256sum -c --quiet - >&2 || {
    echo "setup: checksum mismatch for $orig" >&2
    exit 1
  }
  (cd "$work/src" && dpkg-source --no-check -x ./*.dsc tree >&2)
  mkdir -p "$CACHE_DIR"
  rm -rf "$JUCE_DIR.tmp"
  mv "$work/src/tree" "$JUCE_DIR.tmp"
  mv "$JUCE_DIR.tmp" "$JUCE_DIR"
}

install_packages
if [ ! -f "$JUCE_DIR/CMakeLists.txt" ]; then
  fetch_juce
fi
echo "$JUCE_DIR"
