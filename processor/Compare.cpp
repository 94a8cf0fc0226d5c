/*
 * Keeps two sounds to compare by storing only the one not being heard; the active one lives in the
 * parameters.
 */
#include "processor/PluginProcessor.h"

void BultaProcessor::rememberUserPreset (std::optional<bulta::presets::UserPreset> preset)
{
    setLoadedUserPreset (std::move (preset));
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void BultaProcessor::switchCompareSlot()
{
    // Captured before applyPresetValues overwrites the parameters.
    const Sound heard { presetValues(), loadedUserPreset() };
    if (comparison.other)
    {
        const auto next = *comparison.other;
        applyPresetValues (next.values);
        rememberUserPreset (next.userPreset);
    }
    // If the other slot was empty, both slots now hold the same sound.
    comparison.other = heard;
    comparison.active = comparison.active == CompareSlot::a ? CompareSlot::b : CompareSlot::a;
}

void BultaProcessor::copyToOtherSlot()
{
    comparison.other = Sound { presetValues(), loadedUserPreset() };
}

void BultaProcessor::restoreCompare (const Compare& c)
{
    // Leaves the parameters as they are.
    comparison = c;
}
