#!/usr/bin/env bash
# Builds the two plug-ins for distribution and packs them: a Debian package
# (bulta_<version>_<arch>.deb, installing into /usr/lib/lv2 and /usr/lib/vst3)
# and a .tar.gz of the same tree, both in the package build folder.
# Nothing is copied into the home folder.
#
#   BULTA_PACKAGE_DIR  build folder (default: build-package)
#   BULTA_JUCE_DIR     an existing JUCE 8 tree to use instead of the fetched one
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${BULTA_PACKAGE_DIR:-build-package}"

bash scripts/configure.sh "$build_dir" \
  -DBULTA_BUILD_TESTS=OFF -DBULTA_BUILD_BENCHMARKS=OFF -DBULTA_COPY_AFTER_BUILD=OFF
cmake --build "$build_dir" --parallel "$(nproc)" --target BULTA_VST3 BULTA_LV2
(cd "$build_dir" && cpack)
ls -1 "$build_dir"/*.deb "$build_dir"/*.tar.gz
