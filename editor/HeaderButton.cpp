#include "editor/HeaderButton.h"

#include "editor/BultaColours.h"

namespace
{
// The outline's colour at rest, the language button's own.
const juce::Colour kRam { 0xff34383b };

// A three-quarter turn ending in an arrow head that points left at the top:
// the usual undo sign; mirrored, it is redo.
juce::Path pil (juce::Rectangle<float> r)
{
    const auto radie = 0.36f * juce::jmin (r.getWidth(), r.getHeight());
    const auto c = r.getCentre();

    juce::Path p;
    // Angles run clockwise from the top, so the arc starts under the arrow head and ends at 225
    // degrees, at the lower left.
    p.addCentredArc (c.x, c.y, radie, radie, 0.0f, 0.0f, juce::MathConstants<float>::pi * 1.25f, true);

    juce::Path spets;
    const auto s = radie * 0.75f;
    spets.addTriangle (c.x - s, c.y - radie, c.x + s * 0.2f, c.y - radie - s * 0.8f, c.x + s * 0.2f, c.y - radie + s * 0.8f);

    juce::Path linje;
    // The stroke becomes an outline so that line and head can be filled together as one path.
    juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (linje, p);
    linje.addPath (spets);
    return linje;
}
} // namespace

HeaderButton::HeaderButton (const juce::String& name, Symbol s) : juce::Button (name), symbol (s)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (false);
}

HeaderButton::~HeaderButton() = default;

void HeaderButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto b = getLocalBounds().toFloat();
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (0.0f, b.getWidth() - 1.0f), juce::jmax (0.0f, b.getHeight() - 1.0f));

    const bool aktiv = isEnabled();
    // A toggled button (the heard A/B slot) is lit.
    const bool pa = getToggleState();
    g.setColour ((highlighted || pa) && aktiv ? BultaColours::amber.withAlpha ((juce::uint8) 0xb2) : kRam);
    g.drawRoundedRectangle (r, 3.0f, 1.0f);

    g.setColour (aktiv ? (pa ? BultaColours::amber : BultaColours::text) : BultaColours::text.withAlpha (0.3f));
    if (symbol == Symbol::text)
    {
        g.setFont (juce::FontOptions (juce::jmin (r.getHeight() * 0.72f, 11.0f), juce::Font::bold));
        g.drawText (getButtonText(), r, juce::Justification::centred, false);
        return;
    }

    auto p = pil (r.reduced (1.0f));
    if (symbol == Symbol::redo)
        p.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f, r.getCentreX(), r.getCentreY()));
    g.fillPath (p);
}
