#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

// Records one change the user makes on the panel (a drag, a typed value, a
// wheel run, a reset, a randomise, a preset choice) as one step of the
// processor's undo history: construct it before the change, call klar()
// after it. Undoing or redoing the step sets every parameter it changed, each
// as its own host gesture; a step that changed the program, the user preset
// the sound comes from or the A/B comparison also returns to those. Only what the panel records is in the history, so host
// automation and the host's program changes never are. Message thread only.
class Inspelning
{
public:
    // With `bara`, only that parameter's change counts: a knob's drag may
    // last while the host automates others.
    explicit Inspelning (BultaProcessor&, const juce::AudioProcessorParameter* bara = nullptr);

    // Adds the step, unless nothing changed.
    void klar() const;

    // Every parameter's normalised value, in the processor's parameter order.
    static std::vector<float> bild (BultaProcessor&);

private:
    BultaProcessor& processor;
    const std::vector<float> before;
    const int programBefore;
    const std::optional<bulta::presets::UserPreset> userPresetBefore;
    const BultaProcessor::Compare compareBefore;
    const int baraIndex; // -1: every parameter
};
