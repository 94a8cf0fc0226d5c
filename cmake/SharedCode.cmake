# bulta_link_shared_code(<target>)
# Links a target (test, benchmark, fuzz target, tool) against the plug-in's
# shared-code library BULTA, so it runs the very objects that ship. BULTA links
# the JUCE modules privately (that is how JUCE builds a plug-in's shared code);
# the target takes over BULTA's include directories, compile definitions and
# options so that its sources see the same JUCE headers and configuration.
function(bulta_link_shared_code target)
    target_link_libraries(${target} PRIVATE BULTA)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:BULTA,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:BULTA,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE
        $<TARGET_PROPERTY:BULTA,COMPILE_OPTIONS>)
endfunction()
