# Installation and packages.
#
# `cmake --install` puts the two bundles where Linux hosts look for them:
# <prefix>/lib/vst3/BULTA.vst3 and <prefix>/lib/lv2/BULTA.lv2. CPack makes a
# Debian package (for /usr) and a .tar.gz of the same tree; see
# scripts/package.sh. The bundles are the component "plugins", and only that
# component is packaged.

get_target_property(bulta_vst3_bundle BULTA_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(bulta_lv2_bundle BULTA_LV2 JUCE_PLUGIN_ARTEFACT_FILE)

install(DIRECTORY "${bulta_vst3_bundle}"
    DESTINATION lib/vst3
    USE_SOURCE_PERMISSIONS
    COMPONENT plugins)
install(DIRECTORY "${bulta_lv2_bundle}"
    DESTINATION lib/lv2
    USE_SOURCE_PERMISSIONS
    COMPONENT plugins)

set(CPACK_PACKAGE_NAME "bulta")
set(CPACK_PACKAGE_VENDOR "Ruvalt AUDIO")
set(CPACK_PACKAGE_CONTACT "Ruvalt AUDIO <plugins@ruvalt.audio>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BULTA, a bass instrument that ducks under the kick (LV2 and VST3)")
set(CPACK_PACKAGE_DESCRIPTION
    "BULTA is a monophonic bass instrument made to sit under a kick drum: a sine-to-triangle body "
    "with a waveshaper, a key-tracked resonant low-pass, a pitch snap and an attack click. It ducks "
    "on the MIDI kick note, on onsets in its sidechain input and on every beat. This package installs "
    "the LV2 plug-in into /usr/lib/lv2 and the VST3 plug-in into /usr/lib/vst3.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_HOMEPAGE_URL "https://ruvalt.audio/plugins/bulta")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_COMPONENTS_ALL plugins)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_PACKAGE_FILE_NAME "bulta-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# CPack names the package's architecture after this machine (dpkg's own); a
# cross build packs for its target instead, under Debian's name for it.
if(CMAKE_CROSSCOMPILING)
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    else()
        message(FATAL_ERROR "Packaging: no Debian architecture known for '${CMAKE_SYSTEM_PROCESSOR}'.")
    endif()
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Ruvalt AUDIO <plugins@ruvalt.audio>")
# Depends is computed from the libraries the two plug-in binaries link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PROVIDES "lv2-plugin, vst3-plugin")

include(CPack)
