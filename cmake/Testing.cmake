# Helpers for test executables.
#
# A test executable links the plug-in's shared-code library BULTA, so the tests
# run the very objects that ship. BULTA links the JUCE modules privately (that
# is how JUCE builds a plug-in's shared code); the test re-exports its include
# directories and compile definitions so that test sources see the same JUCE
# headers and configuration as the product sources.

find_package(GTest REQUIRED)
include(GoogleTest)

function(bulta_link_shared_code target)
    target_link_libraries(${target} PRIVATE BULTA)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:BULTA,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:BULTA,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE
        $<TARGET_PROPERTY:BULTA,COMPILE_OPTIONS>)
endfunction()

# bulta_add_test(<name> SOURCES <files...> [LABELS <labels...>] [OWN_MAIN])
# One GoogleTest executable; each of its test cases becomes a ctest test.
# Without OWN_MAIN the executable uses tests/support/JuceTestMain.cpp, which
# starts JUCE's message manager around the test run.
function(bulta_add_test name)
    cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    bulta_link_shared_code(${name})
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock)
    if(NOT ARG_OWN_MAIN)
        target_link_libraries(${name} PRIVATE bulta_test_main)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
