// Fuzzes reading a user preset file, which users share with each other. For
// any bytes: no crash; a preset read has a clean name and every value finite
// and inside its parameter's range; written out and read again, it is the
// same preset, bit for bit.
#include "FuzzTarget.h"
#include "processor/UserPresetFile.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
void check (bool condition, const char* what)
{
    if (! condition)
    {
        fprintf (stderr, "bulta_fuzz_preset: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace bulta;
    const auto read = presets::readPreset (data, size, "fuzz");
    if (! read.preset)
        return 0;

    const auto& preset = *read.preset;
    check (preset.name == presets::cleanName (preset.name), "a name that cleaning changes");
    for (std::size_t i = 0; i < preset.values.size(); ++i)
    {
        const auto& definition = params::kParameters[params::indexOf (kPresetParameterIds[i])];
        const float v = preset.values[i];
        check (std::isfinite (v) && v >= definition.min && v <= definition.max, "a value outside its range");
    }

    const auto text = presets::writePreset (preset).toStdString();
    const auto again = presets::readPreset (text.data(), text.size(), "other");
    check (again.preset.has_value(), "a written preset that does not read");
    check (again.preset->name == preset.name || preset.name.isEmpty(), "the name changed on the round trip");
    for (std::size_t i = 0; i < preset.values.size(); ++i)
        check (std::bit_cast<std::uint32_t> (again.preset->values[i]) == std::bit_cast<std::uint32_t> (preset.values[i]),
               "a value changed on the round trip");
    return 0;
}
