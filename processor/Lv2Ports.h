// BULTA.lv2's control input ports: one per parameter, after JUCE's own ports.
//
// JUCE's LV2 wrapper describes parameters only as lv2:Parameter properties,
// which many LV2 hosts cannot map, automate or even show. Each parameter
// therefore also has a control input port with the parameter's ID as its
// symbol, in host order, from index kFirstControlPort on. The entry
// (Lv2Entry.cpp) turns a port value that changed into a patch:Set for the
// parameter; this file holds what the entry and the description share: the
// ports' indices, how a port's value becomes a parameter value, and the
// Turtle that describes the ports and the factory presets' port values.
#pragma once

#include "processor/Parameters.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bulta::lv2
{
// JUCE numbers its ports: audio inputs (BULTA's stereo sidechain, 0 and 1),
// audio outputs (2 and 3), the atom input and output (4, 5), then latency
// (6), freeWheeling (7) and enabled (8). The parameters' ports follow, so no
// port of a released version moves.
inline constexpr uint32_t kFirstControlPort = 9;
inline constexpr std::size_t kControlPorts = params::kParameters.size();

inline constexpr bool isControlPort (uint32_t port) noexcept
{
    return port >= kFirstControlPort && port < kFirstControlPort + kControlPorts;
}

// The parameter value a port's value sets, as the VST3 build treats the same
// value: clamped to the range (an infinity to its end), whole-number
// parameters rounded to the nearest step (halves up); nothing for NaN, which
// is ignored.
inline std::optional<float> parameterValueOf (std::size_t port, float value) noexcept
{
    if (std::isnan (value))
        return std::nullopt;
    const auto& definition = params::kParameters[port];
    const float clamped = value < definition.min ? definition.min : (value > definition.max ? definition.max : value);
    if (definition.kind == params::Kind::real)
        return clamped;
    return std::floor (clamped + 0.5f);
}

// The property URI JUCE's wrapper gives the parameter of this port.
std::string propertyUri (std::size_t port);

// The URI of the key under which the saved state records the port values
// last applied.
std::string appliedValuesKey();

// Turtle statements that add the control ports to the plug-in's description
// (a document that already declares the lv2:, rdfs: and plug: prefixes).
std::string describeControlPorts();

// Turtle statements that give each factory preset (JUCE's preset URIs, in
// program order) the port values of the parameters its program sets.
std::string describePresetPortValues();

// The port values as text ("octave -1 wave 0 ..."), and back. Reading takes
// the values of the symbols it finds and leaves the others as they are;
// false if the text holds none.
std::string writeValues (const std::array<float, kControlPorts>& values);
bool readValues (std::string_view text, std::array<float, kControlPorts>& values);
} // namespace bulta::lv2
