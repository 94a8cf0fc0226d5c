#pragma once
// Placeholder: the editor is written in its own change.
#include <juce_audio_processors/juce_audio_processors.h>

class BultaProcessor;

class BultaEditor : public juce::AudioProcessorEditor
{
public:
    explicit BultaEditor (BultaProcessor&);
    void paint (juce::Graphics&) override;
};
