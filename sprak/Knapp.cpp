/*
 * Draws a two-part language switch that asks for the current language at each paint, so a change
 * shows only once the button repaints.
 */
#include "sprak/Knapp.h"

#include "sprak/Sprakval.h"

namespace sprak
{
Knapp::Knapp() : juce::Button ("SV | EN")
{
    setTooltip ("Svenska / English");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

Knapp::~Knapp() = default;

void Knapp::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto b = getLocalBounds().toFloat();
    // Half a pixel in, the one-pixel stroke stays inside the bounds: width 40 gives 0.5 to 39.5.
    // The clamps stop negative sizes.
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (0.0f, b.getWidth() - 1.0f),
                                    juce::jmax (0.0f, b.getHeight() - 1.0f));

    g.setColour (highlighted ? aktiv.withAlpha ((juce::uint8) 0xb2) : ram);
    g.drawRoundedRectangle (r, 3.0f, 1.0f);

    g.setFont (juce::FontOptions (juce::jmin (r.getHeight() * 0.72f, 11.0f), juce::Font::bold));

    // Read once, so both halves agree within a paint.
    const bool en = engelska();
    const auto halv = r.getWidth() / 2.0f;

    g.setColour (en ? passiv : aktiv);
    g.drawText ("SV", r.withWidth (halv), juce::Justification::centred, false);

    g.setColour (en ? aktiv : passiv);
    g.drawText ("EN", r.withTrimmedLeft (halv), juce::Justification::centred, false);
}
} // namespace sprak
