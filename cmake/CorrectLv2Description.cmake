# Rewrites the dsp.ttl that JUCE's LV2 helper generated in an LV2 bundle.
#
#   cmake -DBUNDLE=<path>/BULTA.lv2 -P CorrectLv2Description.cmake
#
# - The ports of the first input group (BULTA's sidechain bus) are side-chain
#   inputs: lv2:portProperty lv2:connectionOptional , lv2:isSideChain.
# - The plug-in has no main input, so the pg:mainInput statement goes.
# - A bare e-mail address in foaf:mbox becomes a mailto: IRI (JUCE writes the
#   address as it is, which Turtle would read as a relative file IRI).
# - The parameters whose values are whole numbers (the integer parameters
#   Octave and Kick Note, the two-entry choice Duck på) get rdfs:range
#   atom:Int. JUCE declares every parameter atom:Float, so hosts offer any
#   number in the range; with atom:Int they offer whole numbers only (Ardour
#   gives the control integer steps) and send atom:Int values, which the
#   wrapper reads like atom:Float. The choice keeps the lv2:enumeration and
#   the scale points with its entry texts that JUCE writes for choices.
#
# Running it again on a corrected file changes nothing. If the file does not
# have the form this script expects, the build fails rather than ship a
# description that calls the sidechain a main input or a whole-number
# parameter a float.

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

# Each parameter is one statement from "plug:<id>" to the " ." that ends a
# line (values such as 0.15 hold dots, but none ends a line).
set(whole_number_parameters octave kicknote ducksrc)
set(choice_parameters ducksrc)

foreach(id IN LISTS whole_number_parameters)
    string(FIND "${text}" "\nplug:${id}\n\ta lv2:Parameter ;\n" begin)
    if(begin EQUAL -1)
        message(FATAL_ERROR "CorrectLv2Description: '${file}' declares no parameter '${id}'.")
    endif()
    math(EXPR begin "${begin} + 1")
    string(SUBSTRING "${text}" ${begin} -1 rest)
    string(FIND "${rest}" " .\n" length)
    if(length EQUAL -1)
        message(FATAL_ERROR "CorrectLv2Description: parameter '${id}' in '${file}' has no end.")
    endif()
    math(EXPR length "${length} + 3")
    string(SUBSTRING "${rest}" 0 ${length} statement)
    string(SUBSTRING "${rest}" ${length} -1 after)
    string(SUBSTRING "${text}" 0 ${begin} before)

    string(REPLACE "\trdfs:range atom:Float ;\n" "\trdfs:range atom:Int ;\n" statement "${statement}")
    string(APPEND before "${statement}" "${after}")
    set(text "${before}")

    # An atom:Int parameter needs whole numbers for its default, bounds and
    # scale points; a choice needs its enumeration and at least two entries.
    string(REPLACE ";" "," checked "${statement}")
    string(REGEX MATCHALL "\trdfs:range [^\n]*\n" ranges "${checked}")
    string(REGEX MATCHALL "\tlv2:(default|minimum|maximum) [^\n]*\n" bounds "${checked}")
    string(REGEX MATCHALL "\tlv2:(default|minimum|maximum) -?[0-9]+[\t ]*[,.]\n" whole_bounds "${checked}")
    string(REGEX MATCHALL "\t\trdf:value [^\n]*\n" values "${checked}")
    string(REGEX MATCHALL "\t\trdf:value -?[0-9]+ ,\n" whole_values "${checked}")
    list(LENGTH bounds bound_count)
    list(LENGTH whole_bounds whole_bound_count)
    list(LENGTH values value_count)
    list(LENGTH whole_values whole_value_count)
    set(form_ok FALSE)
    if(ranges STREQUAL "\trdfs:range atom:Int ,\n" AND bound_count EQUAL 3 AND whole_bound_count EQUAL 3
       AND value_count EQUAL whole_value_count)
        set(form_ok TRUE)
    endif()
    list(FIND choice_parameters "${id}" choice)
    if(NOT choice EQUAL -1 AND (value_count LESS 2 OR NOT checked MATCHES "\tlv2:portProperty lv2:enumeration "))
        set(form_ok FALSE)
    endif()
    if(NOT form_ok)
        string(REGEX REPLACE "[\t\n]+" " " ranges "${ranges}")
        message(FATAL_ERROR
            "CorrectLv2Description: parameter '${id}' in '${file}' does not have the expected form "
            "(range '${ranges}', ${whole_bound_count} of ${bound_count} bounds and "
            "${whole_value_count} of ${value_count} scale points whole numbers).")
    endif()
endforeach()

if(NOT text STREQUAL original)
    file(WRITE "${file}" "${text}")
endif()

# The parameters' control ports, which the plug-in's description step appends
# after JUCE's own ports: each must match the parameter as hosts and saved
# projects know it (FrozenIdentity.h, one row per parameter in host order):
# index 9 on in that order, symbol, name, default, minimum and maximum, whole
# numbers (lv2:integer) exactly where the parameter steps by 1, and the number
# of steps where it steps by another amount. JUCE's ports keep indices 0 to 8.
if(NOT FROZEN OR NOT EXISTS "${FROZEN}")
    message(FATAL_ERROR "CorrectLv2Description: no frozen identities at '${FROZEN}'")
endif()
file(READ "${FROZEN}" frozen_text)
set(number "-?[0-9][0-9.]*f?")
string(REGEX MATCHALL "\\{ \"[a-z]+\", [0-9]+u, \"[^\"]*\", ${number}, ${number}, ${number}, ${number} \\}"
    frozen_rows "${frozen_text}")
list(LENGTH frozen_rows frozen_count)
if(frozen_count EQUAL 0)
    message(FATAL_ERROR "CorrectLv2Description: '${FROZEN}' lists no parameters.")
endif()

# A decimal as whole thousandths ("-0.15" -> -150), for the step count.
function(bulta_thousandths text out)
    string(REGEX MATCH "^(-?)([0-9]+)(\\.([0-9]*))?$" ignored "${text}")
    set(sign "${CMAKE_MATCH_1}")
    set(whole "${CMAKE_MATCH_2}")
    set(fraction "${CMAKE_MATCH_4}000")
    string(SUBSTRING "${fraction}" 0 3 fraction)
    string(REGEX REPLACE "^0+([0-9])" "\\1" fraction "${fraction}")
    math(EXPR value "${whole} * 1000 + ${fraction}")
    if(sign)
        math(EXPR value "0 - ${value}")
    endif()
    set(${out} ${value} PARENT_SCOPE)
endfunction()

string(REPLACE ";" "," checked "${text}")
string(REGEX MATCHALL "\t\tlv2:index [0-9]+ ,\n" indices "${checked}")
list(LENGTH indices index_count)
math(EXPR expected_ports "9 + ${frozen_count}")
if(NOT index_count EQUAL expected_ports)
    message(FATAL_ERROR "CorrectLv2Description: '${file}' has ${index_count} ports, not ${expected_ports}.")
endif()

set(position 0)
foreach(row IN LISTS frozen_rows)
    string(REGEX MATCH "\\{ \"([a-z]+)\", [0-9]+u, \"([^\"]*)\", (${number}), (${number}), (${number}), (${number}) \\}" ignored "${row}")
    set(id "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    set(values "${CMAKE_MATCH_3}" "${CMAKE_MATCH_4}" "${CMAKE_MATCH_5}" "${CMAKE_MATCH_6}")
    list(TRANSFORM values REPLACE "f$" "")
    list(GET values 0 min)
    list(GET values 1 max)
    list(GET values 2 step)
    list(GET values 3 def)
    math(EXPR index "9 + ${position}")
    math(EXPR position "${position} + 1")

    string(CONCAT head "\t[\n\t\ta lv2:InputPort , lv2:ControlPort ,\n\t\tlv2:index ${index} ,\n\t\tlv2:symbol \"${id}\" ,\n"
           "\t\tlv2:name \"${name}\" ,\n\t\tlv2:default ${def} ,\n\t\tlv2:minimum ${min} ,\n\t\tlv2:maximum ${max} ,\n"
           "\t\tlv2:portProperty lv2:connectionOptional")
    string(FIND "${checked}" "${head}" begin)
    if(begin EQUAL -1)
        message(FATAL_ERROR
            "CorrectLv2Description: '${file}' has no control port ${index} '${id}' named '${name}' "
            "with default ${def}, minimum ${min} and maximum ${max}.")
    endif()
    string(SUBSTRING "${checked}" ${begin} -1 port)
    string(FIND "${port}" "\t]" length)
    string(SUBSTRING "${port}" 0 ${length} port)

    set(steps_ok TRUE)
    if(step STREQUAL "1")
        if(NOT port MATCHES "lv2:connectionOptional , lv2:integer" OR port MATCHES "pprops:rangeSteps")
            set(steps_ok FALSE)
        endif()
    elseif(step STREQUAL "0")
        if(port MATCHES "lv2:integer" OR port MATCHES "pprops:rangeSteps")
            set(steps_ok FALSE)
        endif()
    else()
        bulta_thousandths("${min}" min_k)
        bulta_thousandths("${max}" max_k)
        bulta_thousandths("${step}" step_k)
        math(EXPR steps "(${max_k} - ${min_k}) / ${step_k} + 1")
        if(port MATCHES "lv2:integer" OR NOT port MATCHES "\t\tpprops:rangeSteps ${steps} ,\n")
            set(steps_ok FALSE)
        endif()
    endif()
    if(NOT steps_ok)
        message(FATAL_ERROR "CorrectLv2Description: control port '${id}' in '${file}' does not step by ${step}.")
    endif()
endforeach()
