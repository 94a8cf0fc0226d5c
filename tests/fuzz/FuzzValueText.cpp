// Fuzzes every parameter's text-to-value parser: the text a user types into a
// value box or a host sends. For any text: no crash, and a finite normalised
// value inside 0..1 whose plain value lies inside the parameter's range.
#include "FuzzTarget.h"
#include "processor/PluginProcessor.h"
#include "processor/Utf8.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
void check (bool condition, const juce::String& what)
{
    if (! condition)
    {
        fprintf (stderr, "bulta_fuzz_value_text: %s\n", what.toRawUTF8());
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // One processor for the whole run: parsing is const and reads no state.
    // Like JUCE itself it lives until the process ends.
    static auto& processor = *new BultaProcessor();

    // Hosts and the value box hand over text that JUCE has already decoded,
    // which is always valid UTF-8 without NULs; other bytes are not an input
    // the plug-in can receive, and JUCE's own String functions assume it.
    const auto* bytes = reinterpret_cast<const char*> (data);
    const auto length = (int) std::min<std::size_t> (size, 4096);
    if (std::memchr (bytes, 0, (size_t) length) != nullptr || ! bulta::isStrictUtf8 (bytes, (size_t) length))
        return 0;
    const auto text = juce::String::fromUTF8 (bytes, length);
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        check (parameter != nullptr, "a parameter without a range");
        const auto normalised = parameter->getValueForText (text);
        check (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f,
               parameter->paramID + ": normalised value out of 0..1");
        const auto& range = parameter->getNormalisableRange();
        const auto plain = range.convertFrom0to1 (normalised);
        check (std::isfinite (plain) && plain >= range.start && plain <= range.end,
               parameter->paramID + ": plain value out of range");
        // The text written for the parsed value must itself parse.
        const auto back = parameter->getValueForText (parameter->getText (normalised, 64));
        check (std::isfinite (back) && back >= 0.0f && back <= 1.0f, parameter->paramID + ": own text unreadable");
    }
    return 0;
}
