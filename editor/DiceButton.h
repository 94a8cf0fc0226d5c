#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A section's randomise button, drawn as the five of a die. The owner sets
// onClick. The button text "dice" names it and is never drawn.
class DiceButton : public juce::Button
{
public:
    DiceButton();
    ~DiceButton() override;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DiceButton)
};
