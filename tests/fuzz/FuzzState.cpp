// Fuzzes restoring a saved state, the one input a project file hands the
// plug-in whole. For any bytes: no crash; afterwards every parameter holds a
// finite value inside its range and the program index names a program; the
// block a save then writes restores to exactly the same block.
#include "FuzzTarget.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
void check (bool condition, const char* what)
{
    if (! condition)
    {
        fprintf (stderr, "bulta_fuzz_state: %s\n", what);
        std::abort();
    }
}

void checkParameters (BultaProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        check (parameter != nullptr, "a parameter without a range");
        const auto normalised = parameter->getValue();
        check (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f, "normalised value out of 0..1");
        const auto& range = parameter->getNormalisableRange();
        const auto plain = range.convertFrom0to1 (normalised);
        check (std::isfinite (plain) && plain >= range.start && plain <= range.end, "plain value out of range");
    }
    const auto program = processor.getCurrentProgram();
    check (program >= 0 && program < processor.getNumPrograms(), "program index out of range");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    BultaProcessor processor;
    processor.setStateInformation (data, (int) size);
    checkParameters (processor);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    BultaProcessor second;
    second.setStateInformation (saved.getData(), (int) saved.getSize());
    checkParameters (second);

    juce::MemoryBlock again;
    second.getStateInformation (again);
    check (saved == again, "a saved state does not restore to itself");
    return 0;
}
