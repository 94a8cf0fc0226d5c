#include "processor/PluginProcessor.h"
#include "processor/Presets.h"

#include <algorithm>
#include <cmath>

int BultaProcessor::getNumPrograms()
{
    return (int) bulta::kPresets.size();
}

int BultaProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

void BultaProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= (int) bulta::kPresets.size())
        return;

    currentProgram = index;
    setLoadedUserPreset (std::nullopt);
    bulta::presets::Values values {};
    std::copy (std::begin (bulta::kPresets[(size_t) index].values), std::end (bulta::kPresets[(size_t) index].values),
               values.begin());
    applyPresetValues (values);
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

void BultaProcessor::applyPresetValues (const bulta::presets::Values& values)
{
    // Each value is its own host gesture, exactly as if the user had moved
    // the control, so hosts record the change and attached controls follow.
    for (size_t i = 0; i < bulta::kPresetParameterIds.size(); ++i)
    {
        auto* parameter = apvts.getParameter (bulta::kPresetParameterIds[i]);
        if (parameter == nullptr)
            continue;

        const auto normalised = parameter->convertTo0to1 (values[i]);
        parameter->beginChangeGesture();
        parameter->setValue (normalised);
        parameter->sendValueChangedMessageToListeners (normalised);
        parameter->endChangeGesture();
    }
}

bulta::presets::Values BultaProcessor::presetValues() const
{
    bulta::presets::Values values {};
    for (size_t i = 0; i < bulta::kPresetParameterIds.size(); ++i)
        if (const auto* value = apvts.getRawParameterValue (bulta::kPresetParameterIds[i]))
            values[i] = value->load();
    return values;
}

void BultaProcessor::loadUserPreset (const bulta::presets::UserPreset& preset)
{
    applyPresetValues (preset.values);
    // What the parameters hold now (their own rounding), so that the sound
    // counts as changed only when a value moves.
    setLoadedUserPreset (bulta::presets::UserPreset { preset.name, presetValues() });
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void BultaProcessor::setLoadedUserPreset (std::optional<bulta::presets::UserPreset> preset)
{
    const std::scoped_lock lock (userPresetLock);
    userPreset = std::move (preset);
}

std::optional<bulta::presets::UserPreset> BultaProcessor::loadedUserPreset() const
{
    const std::scoped_lock lock (userPresetLock);
    return userPreset;
}

namespace
{
// A value counts as moved beyond what a save and restore can round (a
// parameter's range converted to 0..1 and back).
bool differ (const bulta::presets::Values& a, const bulta::presets::Values& b)
{
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto& definition = bulta::params::kParameters[bulta::params::indexOf (bulta::kPresetParameterIds[i])];
        if (std::abs (a[i] - b[i]) > 1.0e-5f * (definition.max - definition.min))
            return true;
    }
    return false;
}
} // namespace

bool BultaProcessor::userPresetChanged() const
{
    const auto loaded = loadedUserPreset();
    return loaded && differ (presetValues(), loaded->values);
}

bool BultaProcessor::soundChanged() const
{
    if (const auto loaded = loadedUserPreset())
        return differ (presetValues(), loaded->values);
    const auto& program = bulta::kPresets[(size_t) juce::jlimit (0, (int) bulta::kPresets.size() - 1, getCurrentProgramIndex())];
    bulta::presets::Values values {};
    std::copy (std::begin (program.values), std::end (program.values), values.begin());
    return differ (presetValues(), values);
}

const juce::String BultaProcessor::getProgramName (int index)
{
    if (index < 0 || index >= (int) bulta::kPresets.size())
        return {};
    return juce::String::fromUTF8 (bulta::kPresets[(size_t) index].name);
}

void BultaProcessor::changeProgramName (int, const juce::String&)
{
    // Factory programs have fixed names.
}
