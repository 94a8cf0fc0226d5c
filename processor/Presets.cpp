#include "processor/PluginProcessor.h"
#include "processor/Presets.h"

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
    const auto& preset = bulta::kPresets[(size_t) index];

    // Each value is its own host gesture, exactly as if the user had moved
    // the control, so hosts record the change and attached controls follow.
    for (size_t i = 0; i < bulta::kPresetParameterIds.size(); ++i)
    {
        auto* parameter = apvts.getParameter (bulta::kPresetParameterIds[i]);
        if (parameter == nullptr)
            continue;

        const auto normalised = parameter->convertTo0to1 (preset.values[i]);
        parameter->beginChangeGesture();
        parameter->setValue (normalised);
        parameter->sendValueChangedMessageToListeners (normalised);
        parameter->endChangeGesture();
    }

    updateHostDisplay (ChangeDetails().withProgramChanged (true));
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
