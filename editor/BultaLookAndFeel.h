#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Knob and selector faces of the panel; everything else is LookAndFeel_V4's
// dark scheme with the palette's colours.
class BultaLookAndFeel : public juce::LookAndFeel_V4
{
public:
    BultaLookAndFeel();
    ~BultaLookAndFeel() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;

    // Angles in radians, clockwise from 12 o'clock.
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BultaLookAndFeel)
};
