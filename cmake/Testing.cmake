# Helpers for test executables.
#
# A test executable links the plug-in's shared-code library BULTA
# (bulta_link_shared_code, cmake/SharedCode.cmake), so the tests run the very
# objects that ship.

find_package(GTest REQUIRED)
include(GoogleTest)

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
