#pragma once

#include "editor/KnobSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

// One knob of the panel: a rotary slider with its caption and its binding to
// a parameter. Members are destroyed attachment first, so the binding never
// outlives its slider.
struct Knob
{
    KnobSlider slider;
    juce::Label label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment; // empty without a parameter
};
