#pragma once

#include "editor/BultaColours.h"
#include "editor/BultaLookAndFeel.h"
#include "editor/BultaPanel.h"
#include "editor/DiceButton.h"
#include "editor/Knob.h"
#include "editor/LedMeter.h"
#include "sprak/Knapp.h"

#include <juce_audio_processors/juce_audio_processors.h>

class BultaProcessor;

// The plug-in's fixed 980 x 460 window: the panel, built in the active
// language, and the language button in front of it. Switching language
// throws the panel away and builds a new one from its Swedish texts.
class BultaEditor : public juce::AudioProcessorEditor
{
public:
    explicit BultaEditor (BultaProcessor&);
    ~BultaEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Replaces the panel with a freshly built and translated one.
    void byggPanel();

    BultaProcessor& proc;
    std::unique_ptr<BultaPanel> panel; // empty only inside byggPanel
    sprak::Knapp knapp;

private:
    void vaxlaSprak();

    // Shows the tooltips the panel and the button carry, in the panel's colours.
    juce::TooltipWindow tips { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BultaEditor)
};
