# Rewrites the dsp.ttl that JUCE's LV2 helper generated in an LV2 bundle.
#
#   cmake -DBUNDLE=<path>/BULTA.lv2 -P CorrectLv2Description.cmake
#
# - The ports of the first input group (BULTA's sidechain bus) are side-chain
#   inputs: lv2:portProperty lv2:connectionOptional , lv2:isSideChain.
# - The plug-in has no main input, so the pg:mainInput statement goes.
# - A bare e-mail address in foaf:mbox becomes a mailto: IRI (JUCE writes the
#   address as it is, which Turtle would read as a relative file IRI).
#
# Running it again on a corrected file changes nothing. If the file does not
# have the form this script expects, the build fails rather than ship a
# description that calls the sidechain a main input.

if(NOT BUNDLE OR NOT EXISTS "${BUNDLE}/dsp.ttl")
    message(FATAL_ERROR "CorrectLv2Description: no dsp.ttl in '${BUNDLE}'")
endif()

set(file "${BUNDLE}/dsp.ttl")
file(READ "${file}" original)
set(text "${original}")

set(group "plug:input_group_1")
set(side_chain_property "\t\tlv2:portProperty lv2:connectionOptional , lv2:isSideChain ;\n")

string(REGEX REPLACE "\tpg:mainInput ${group} ;\n" "" text "${text}")
string(REGEX REPLACE
    "(\t\tpg:group ${group} ;\n)(\t\tlv2:portProperty [^\n]*\n)?"
    "\\1${side_chain_property}"
    text "${text}")
string(REGEX REPLACE "foaf:mbox <([^:>]+@[^>]+)>" "foaf:mbox <mailto:\\1>" text "${text}")

# Check the result: every port of the group is a side-chain port, there is at
# least one, and nothing names a main input any more. The check reads a copy
# without semicolons, which would split CMake's list of matches.
string(REPLACE ";" "," checked "${text}")
string(REPLACE ";" "," expected_property "${side_chain_property}")
string(REGEX MATCHALL "\t\tpg:group ${group} ,\n" ports "${checked}")
string(REGEX MATCHALL "\t\tpg:group ${group} ,\n${expected_property}" side_chain_ports "${checked}")
list(LENGTH ports port_count)
list(LENGTH side_chain_ports side_chain_count)
if(port_count EQUAL 0 OR NOT port_count EQUAL side_chain_count OR text MATCHES "pg:mainInput")
    message(FATAL_ERROR
        "CorrectLv2Description: '${file}' does not have the expected form "
        "(${port_count} sidechain ports, ${side_chain_count} marked as side-chain).")
endif()

if(NOT text STREQUAL original)
    file(WRITE "${file}" "${text}")
endif()
