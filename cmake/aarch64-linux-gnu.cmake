# Cross build for 64-bit ARM Linux (aarch64) on a Debian x86-64 machine.
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# Debian's cross compiler (g++-aarch64-linux-gnu) with the arm64 libraries
# installed beside the machine's own through multiarch
# (/usr/lib/aarch64-linux-gnu, /usr/include/aarch64-linux-gnu), which that
# compiler searches by itself; scripts/setup-arm64.sh installs both.
#
# JUCE builds its helper juceaide for this machine on its own when it sees a
# cross build (its juceaide CMakeLists configures a second, native build).
# The other helpers JUCE runs after linking (the LV2 description writer, the
# VST3 moduleinfo writer) load the arm64 plug-in, so they are arm64 programs
# too: CMake runs them, and the tests, through qemu-user
# (CMAKE_CROSSCOMPILING_EMULATOR), which finds the arm64 loader and libraries
# of multiarch by itself.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(BULTA_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${BULTA_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${BULTA_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${BULTA_CROSS_TRIPLET})

# Libraries and packages of the target only; programs of this machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkg-config (JUCE asks it for freetype2 and fontconfig) reads the arm64
# descriptions only.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${BULTA_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

find_program(BULTA_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(BULTA_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${BULTA_QEMU_AARCH64}")
endif()
