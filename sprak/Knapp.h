#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sprak
{
// The "SV | EN" language button. It shows the active language's letters in
// `aktiv` and the other's in `passiv`; the owner switches the language in
// onClick. It paints itself completely and fills no background.
class Knapp : public juce::Button
{
public:
    Knapp();
    ~Knapp() override;

    juce::Colour aktiv { 0xffff8a1f };  // active letters; the hovered outline at alpha 0xb2
    juce::Colour passiv { 0xff8b8e91 }; // inactive letters
    juce::Colour ram { 0xff34383b };    // outline while not hovered

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knapp)
};
} // namespace sprak
