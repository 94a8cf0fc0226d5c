/*
 * Stacks the segments above a caption strip of at most 16 pixels and lights them from the bottom
 * up.
 */
#include "editor/LedMeter.h"

#include "editor/BultaColours.h"
#include "sprak/Ordlista.h"

namespace
{
constexpr int kSegment = 14;
constexpr int kForstaAmber = 11; // the top three segments are amber
} // namespace

LedMeter::LedMeter (const juce::String& c) : caption (c) {}

LedMeter::~LedMeter() = default;

void LedMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto ch = juce::jmin (h, 16.0f);
    const auto hb = h - ch;

    g.setColour (BultaColours::text);
    g.setFont (juce::FontOptions (10.0f, juce::Font::bold));
    g.drawText (sprak::tr (caption), juce::Rectangle<float> (0.0f, hb, w, ch), juce::Justification::centred, true);

    // Clamping makes a level outside 0..1 light none or all. Rounding is to the nearest segment,
    // so 0.5 lights 7 and 0.03 lights none.
    const auto tand = juce::roundToInt (juce::jlimit (0.0f, 1.0f, level) * (float) kSegment);
    const auto sh = hb / (float) kSegment;

    for (int i = 0; i < kSegment; ++i)
    {
        const auto farg = i >= tand ? BultaColours::edge : (i < kForstaAmber ? BultaColours::led : BultaColours::amber);
        g.setColour (farg);
        // Segment 0 is lowest. One pixel off its top and bottom leaves a two-pixel gap between
        // neighbours.
        g.fillRoundedRectangle (2.0f, hb - (float) (i + 1) * sh + 1.0f, w - 4.0f, sh - 2.0f, 1.5f);
    }
}
