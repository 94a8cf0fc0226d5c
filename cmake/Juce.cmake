# Locates a JUCE 8 source tree and adds it to the build.
#
# BULTA_JUCE_DIR may point at any JUCE 8 checkout. Without it the build uses
# the Debian-patched tree that scripts/setup.sh unpacks into the user's cache.
# JUCE is added as a subdirectory so that its helper tool (juceaide) is built
# from source with the local toolchain.

set(BULTA_JUCE_DIR "$ENV{HOME}/.cache/bulta/juce-8.0.6+ds-2" CACHE PATH "Path to a JUCE 8 source tree")

if(NOT EXISTS "${BULTA_JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR
        "No JUCE tree at '${BULTA_JUCE_DIR}'. Run scripts/setup.sh, "
        "or pass -DBULTA_JUCE_DIR=/path/to/JUCE.")
endif()

add_subdirectory("${BULTA_JUCE_DIR}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)
