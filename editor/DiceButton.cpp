/*
 * Draws a square die centred in the button, whatever the button's own shape, and shows hover and
 * press through colour alone.
 */
#include "editor/DiceButton.h"

#include "editor/BultaColours.h"

namespace
{
// Pip centres as fractions of the die's side, from its top left corner.
constexpr juce::Point<float> kPrickar[] { { 0.28f, 0.28f }, { 0.72f, 0.28f }, { 0.5f, 0.5f }, { 0.28f, 0.72f }, { 0.72f, 0.72f } };
} // namespace

DiceButton::DiceButton() : juce::Button ("dice")
{
    setTooltip ("Slumpa sektionen");
}

DiceButton::~DiceButton() = default;

void DiceButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto area = getLocalBounds().toFloat().reduced (2.0f);
    // The shorter side decides: a 24 by 18 button leaves 20 by 14 inside the margin, so the die is
    // 14 wide.
    const auto s = juce::jmax (0.0f, juce::jmin (area.getWidth(), area.getHeight()));
    const auto ruta = juce::Rectangle<float> (s, s).withCentre (area.getCentre());

    const auto yta = down ? BultaColours::amber : (highlighted ? BultaColours::amberDim : BultaColours::panel);
    const auto kant = (down || highlighted) ? BultaColours::amber : BultaColours::edge;
    const auto prick = down ? BultaColours::bg : BultaColours::led;

    g.setColour (yta);
    g.fillRoundedRectangle (ruta, 3.0f);
    g.setColour (kant);
    g.drawRoundedRectangle (ruta, 3.0f, 1.0f);

    // Pip diameter. Half of it is subtracted below because fillEllipse takes a corner, not a
    // centre.
    const auto d = 0.14f * s;
    g.setColour (prick);
    for (const auto& p : kPrickar)
        g.fillEllipse (ruta.getX() + p.x * s - d / 2.0f, ruta.getY() + p.y * s - d / 2.0f, d, d);
}
