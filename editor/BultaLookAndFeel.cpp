/*
 * Sets the palette's colours for standard JUCE widgets and draws two of them by hand, the selector
 * box and the rotary knob. The constructor registers colours by id, which JUCE's own drawing code
 * then looks up, while the two draw methods take theirs straight from BultaColours. Both draw
 * methods keep no state and work out their geometry from the bounds given on each call, so they
 * follow a resize without further work.
 */
#include "editor/BultaLookAndFeel.h"

#include "editor/BultaColours.h"

BultaLookAndFeel::BultaLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, BultaColours::led);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, BultaColours::text);
    setColour (juce::ComboBox::backgroundColourId, BultaColours::panel);
    setColour (juce::ComboBox::textColourId, BultaColours::led);
    setColour (juce::ComboBox::outlineColourId, BultaColours::edge);
    setColour (juce::ComboBox::arrowColourId, BultaColours::amber);
    setColour (juce::PopupMenu::backgroundColourId, BultaColours::panel);
    setColour (juce::PopupMenu::textColourId, BultaColours::led);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, BultaColours::amberDim);
    setColour (juce::TooltipWindow::backgroundColourId, BultaColours::panel);
}

BultaLookAndFeel::~BultaLookAndFeel() = default;

void BultaLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                     juce::ComboBox&)
{
    const auto w = (float) width;
    const auto h = (float) height;

    g.setColour (BultaColours::panel);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
    g.setColour (BultaColours::edge);
    // The half-pixel inset puts the centre of the 1-pixel outline on pixel centres, which keeps it
    // sharp and inside the bounds.
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 3.0f, 1.0f);

    // The arrow sits 14 pixels from the right edge whatever the button rectangle passed in says,
    // so text laid out in the box has to leave that space free.
    const auto ax = w - 14.0f;
    const auto ay = h * 0.5f;
    juce::Path pil;
    pil.addTriangle (ax - 4.0f, ay - 2.0f, ax + 4.0f, ay - 2.0f, ax, ay + 3.0f);
    g.setColour (BultaColours::amber);
    g.fillPath (pil);
}

void BultaLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPosProportional, float rotaryStartAngle,
                                         float rotaryEndAngle, juce::Slider&)
{
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (4.0f);
    const auto R = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f;
    const auto cx = area.getCentreX();
    const auto cy = area.getCentreY();

    // The ring scales with the knob but never gets thinner than 2.5 pixels, a limit that applies
    // below a radius of about 28. Its centre line lies one line width inside R, so the stroke's
    // outer half stays within the area.
    const auto lw = juce::jmax (0.09f * R, 2.5f);
    const auto ra = R - lw;
    const juce::PathStrokeType stroke (lw, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, ra, ra, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (BultaColours::edge);
    g.strokePath (track, stroke);

    // Linear map from the 0..1 position to an angle: with a start of 1.2 pi and an end of 2.8 pi,
    // 0.5 gives 2 pi, straight up. The value arc and the pointer share this angle and so stay
    // aligned.
    const auto a = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    juce::Path varde;
    varde.addCentredArc (cx, cy, ra, ra, 0.0f, rotaryStartAngle, a, true);
    g.setColour (BultaColours::amber);
    g.strokePath (varde, stroke);

    // Leaves a gap between ring and body. With R = 40, lw is 3.6, the ring's inner edge lies at
    // 34.6 and the body's at about 30.6.
    const auto rb = R - 2.6f * lw;
    const juce::Rectangle<float> kropp (cx - rb, cy - rb, 2.0f * rb, 2.0f * rb);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2c2c30), cx, cy - rb,
                                             juce::Colour (0xff141416), cx, cy + rb, false));
    g.fillEllipse (kropp);
    g.setColour (juce::Colour (0xff3a3a3f));
    g.drawEllipse (kropp, 1.0f);

    juce::Path visare;
    // The pointer is built around the origin, pointing up, with its tip 3 pixels inside the body's
    // rim. It must be rotated before it is moved to the centre; the other order would swing it
    // around the component's corner.
    visare.addRoundedRectangle (-1.5f, 3.0f - rb, 3.0f, 0.45f * rb, 1.5f, 1.5f, true, true, true, true);
    g.setColour (BultaColours::led);
    g.fillPath (visare, juce::AffineTransform::rotation (a).translated (cx, cy));
}
