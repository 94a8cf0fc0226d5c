# Corrects the LV2 plug-in description that JUCE generates after linking.
#
# JUCE's LV2 helper writes dsp.ttl as a post-build step of the LV2 target and
# declares the first input bus as the plug-in's main input. BULTA's only input
# bus is the sidechain, so CorrectLv2Description.cmake rewrites the generated
# description: the sidechain ports get lv2:isSideChain (and stay
# lv2:connectionOptional), the plug-in loses its pg:mainInput, and the
# whole-number parameters (Octave, Kick Note, Duck på), which JUCE declares
# as floats, get integer values. It also checks the parameters' control
# ports, which the plug-in's own description step adds, against the frozen
# identities (tests/host/FrozenIdentity.h): the build fails on a difference.
#
# Post-build commands of one target run in the order they were added, so this
# must be called after juce_add_plugin (which adds JUCE's helper step) and
# before juce_enable_copy_plugin_step (so that a copied bundle is corrected).

function(bulta_correct_lv2_description target)
    get_target_property(bundle ${target} JUCE_PLUGIN_ARTEFACT_FILE)
    set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CorrectLv2Description.cmake")
    set(frozen "${PROJECT_SOURCE_DIR}/tests/host/FrozenIdentity.h")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=${bundle}" "-DFROZEN=${frozen}" -P "${script}"
        VERBATIM)
    # Post-build steps run only when the target links: a changed script or
    # table relinks it, so that the bundle is generated and checked again.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}" "${frozen}")
endfunction()
