/*
 * Builds the Turtle for the control ports and the factory presets' port values, and turns a set of
 * port values into one line of text and back. Everything is keyed by parameter ID: it is the
 * symbol a port is declared with, the one a preset refers to, and the name before each value in
 * the text. Floats all go out through number, so a value looks the same in each of these places.
 */
#include "processor/Lv2Ports.h"

#include "processor/Presets.h"

#include <charconv>

namespace bulta::lv2
{
namespace
{
    // The shortest text that reads back as the same float, so the description
    // states exactly the values the parameters have.
    std::string number (float value)
    {
        char text[32];
        // std::to_chars ignores the locale, so the decimal point is a dot in every host. It adds
        // no terminating null, so the string is built from the range.
        const auto end = std::to_chars (text, text + sizeof (text), value).ptr;
        return { text, end };
    }

    // The unit hosts show beside a port's value, if any.
    const char* unitOf (std::string_view id)
    {
        if (id == ids::output)
            return "units:db";
        if (id == ids::kicknote)
            return "units:midiNote";
        if (id == ids::octave)
            return "units:oct";
        return nullptr;
    }

    void describePort (std::string& ttl, std::size_t port)
    {
        const auto& p = params::kParameters[port];
        ttl += "\t[\n\t\ta lv2:InputPort , lv2:ControlPort ;\n";
        ttl += "\t\tlv2:index " + std::to_string (kFirstControlPort + port) + " ;\n";
        ttl += std::string ("\t\tlv2:symbol \"") + p.id + "\" ;\n";
        ttl += std::string ("\t\tlv2:name \"") + p.name + "\" ;\n";
        ttl += "\t\tlv2:default " + number (p.def) + " ;\n";
        ttl += "\t\tlv2:minimum " + number (p.min) + " ;\n";
        ttl += "\t\tlv2:maximum " + number (p.max) + " ;\n";
        ttl += "\t\tlv2:portProperty lv2:connectionOptional";
        if (p.kind != params::Kind::real)
            ttl += " , lv2:integer";
        if (p.kind == params::Kind::choice)
            ttl += " , lv2:enumeration";
        ttl += " ;\n";
        // The count includes both ends: 0 to 1 in steps of 0.25 gives 4 + 1 = 5. Rounding absorbs
        // the float error of the division, which an interval of 0 must not reach.
        if (p.kind == params::Kind::real && p.interval > 0)
            ttl += "\t\tpprops:rangeSteps " + std::to_string ((int) std::lround ((p.max - p.min) / p.interval) + 1) + " ;\n";
        if (const auto* unit = unitOf (p.id))
            ttl += std::string ("\t\tunits:unit ") + unit + " ;\n";
        if (p.kind == params::Kind::choice)
        {
            ttl += "\t\tlv2:scalePoint";
            // Entries run from 0 to max inclusive, so a max of 3 needs four labels in choices.
            for (int entry = 0; entry <= (int) p.max; ++entry)
                ttl += std::string (entry == 0 ? " " : " , ") + "[ rdfs:label \"" + p.choices[entry] + "\" ; rdf:value " + std::to_string (entry) + " ]";
            ttl += " ;\n";
        }
        ttl += "\t]";
    }
} // namespace

std::string propertyUri (std::size_t port)
{
    return std::string (JucePlugin_LV2URI ":") + params::kParameters[port].id;
}

std::string appliedValuesKey()
{
    return JucePlugin_LV2URI ":AppliedPortValues";
}

std::string describeControlPorts()
{
    std::string ttl = "\n# A control input port for each parameter, after the ports above.\n"
                      "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                      "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                      "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n"
                      "<" JucePlugin_LV2URI ">\n\tlv2:port\n";
    for (std::size_t port = 0; port < kControlPorts; ++port)
    {
        describePort (ttl, port);
        ttl += port + 1 < kControlPorts ? " ,\n" : " .\n";
    }
    return ttl;
}

std::string describePresetPortValues()
{
    std::string ttl = "\n# The port values of the parameters each factory program sets.\n"
                      "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                      "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n";
    for (std::size_t program = 0; program < kPresets.size(); ++program)
    {
        // Presets are numbered from 1, so program 0 becomes :preset1.
        ttl += "\n<" JucePlugin_LV2URI ":preset" + std::to_string (program + 1) + ">\n\tlv2:port";
        for (std::size_t i = 0; i < kPresetParameterIds.size(); ++i)
        {
            ttl += std::string (i == 0 ? " " : " ,\n\t\t") + "[ lv2:symbol \"" + kPresetParameterIds[i] + "\" ; pset:value "
                   + number (kPresets[program].values[i]) + " ]";
        }
        ttl += " .\n";
    }
    return ttl;
}

std::string writeValues (const std::array<float, kControlPorts>& values)
{
    std::string text;
    for (std::size_t port = 0; port < kControlPorts; ++port)
        text += std::string (port == 0 ? "" : " ") + params::kParameters[port].id + " " + number (values[port]);
    return text;
}

// Takes symbol and value in pairs. A pair that fails a check is skipped whole, so the next one
// stays aligned: "octave x wave 2" sets only wave and returns true. A repeated symbol ends with
// its last valid value, and values are stored unclamped.
bool readValues (std::string_view text, std::array<float, kControlPorts>& values)
{
    bool found = false;
    // Cuts the next word off the front of text, which shrinks through the reference; an empty word
    // means nothing is left.
    const auto word = [&text]() -> std::string_view {
        const auto start = text.find_first_not_of (' ');
        if (start == std::string_view::npos)
            return {};
        const auto end = std::min (text.find (' ', start), text.size());
        const auto w = text.substr (start, end - start);
        text.remove_prefix (end);
        return w;
    };
    for (auto symbol = word(); ! symbol.empty(); symbol = word())
    {
        const auto value = word();
        float v = 0;
        const auto [end, error] = std::from_chars (value.data(), value.data() + value.size(), v);
        const auto port = params::indexOf (symbol);
        // The end check refuses a number with something behind it, such as 1x, where from_chars
        // stops at the x without an error. A last symbol without a value gives an empty word,
        // which from_chars reports as invalid.
        if (error != std::errc() || end != value.data() + value.size() || port >= kControlPorts || std::isnan (v))
            continue;
        values[port] = v;
        found = true;
    }
    return found;
}
} // namespace bulta::lv2
