#!/usr/bin/env bash
# Builds the two plug-ins for distribution and packs them: a Debian package
# (bulta_<version>_<arch>.deb, installing into /usr/lib/lv2 and /usr/lib/vst3)
# and a .tar.gz of the same tree, both in the package build folder.
# Nothing is copied into the home folder.
#
#   bash scripts/package.sh                # for this machine
#   bash scripts/package.sh --arch arm64   # for 64-bit ARM, cross-built on x86-64
#
#   BULTA_PACKAGE_DIR  build folder (default: build-package, build-package-arm64)
#   BULTA_JUCE_DIR     an existing JUCE 8 tree to use instead of the fetched one
set -euo pipefail
cd "$(dirname "$0")/.."

arch=""
if [ "${1:-}" = "--arch" ]; then
  arch="${2:?usage: package.sh [--arch arm64]}"
elif [ $# -gt 0 ]; then
  echo "usage: package.sh [--arch arm64]" >&2
  exit 2
fi

cross=()
cpack_env=()
case "$arch" in
  "" | "$(dpkg --print-architecture)")
    build_dir="${BULTA_PACKAGE_DIR:-build-package}" ;;
  arm64)
    build_dir="${BULTA_PACKAGE_DIR:-build-package-arm64}"
    bash scripts/setup-arm64.sh > /dev/null
    cross=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake")
    # dpkg-shlibdeps, told the package's architecture, reads the arm64
    # binaries with the cross objdump and looks their libraries up among the
    # installed arm64 packages.
    cpack_env=(DEB_HOST_ARCH=arm64) ;;
  *)
    echo "package.sh: no cross build for '$arch' (arm64 only)" >&2
    exit 2 ;;
esac

bash scripts/configure.sh "$build_dir" "${cross[@]}" \
  -DBULTA_BUILD_TESTS=OFF -DBULTA_BUILD_BENCHMARKS=OFF -DBULTA_COPY_AFTER_BUILD=OFF
cmake --build "$build_dir" --parallel "${BULTA_JOBS:-$(nproc)}" --target BULTA_VST3 BULTA_LV2
(cd "$build_dir" && env "${cpack_env[@]}" cpack)
ls -1 "$build_dir"/*.deb "$build_dir"/*.tar.gz
