#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One level 0..1 as a column of 14 LED segments over a caption. It has no
// ballistics of its own: it shows the level its owner last stored.
class LedMeter : public juce::Component
{
public:
    explicit LedMeter (const juce::String& caption);
    ~LedMeter() override;

    void paint (juce::Graphics&) override;

    const juce::String caption; // Swedish; translated when painted
    float level = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LedMeter)
};
