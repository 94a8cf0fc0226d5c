// What the panel, the meters, the knobs, the selectors and the dice look
// like, read back from rendered images at points that show a fault.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "tests/editor/GuiTest.h"

#include <cmath>

using guitest::near;
namespace C = BultaColours;

TEST (PanelPainting, HeaderSectionsAndCornerDots)
{
    BultaProcessor processor;
    BultaPanel panel (processor);
    const auto image = guitest::render (panel);

    struct Point
    {
        int x, y;
        juce::Colour colour;
        const char* what;
    };
    // The points come in pairs on either side of an edge where they can, so a shift of one pixel
    // shows. An outline takes the first and last row and column of its section: SUB is 330 wide
    // from x 20, so its right line is at 20 + 330 - 1 = 349, and TRYCK, 228 high from y 74, ends
    // on row 301.
    const Point points[] {
        { 300, 30, C::panel, "header strip" },
        { 300, 57, C::panel, "header's last row" },
        { 300, 58, C::edge, "line under the header" },
        { 300, 59, C::bg, "background under the line" },
        { 356, 150, C::bg, "gap between columns" },
        { 200, 250, C::panel, "SUB section fill" },
        { 620, 200, C::bg, "right of TRYCK" },
        { 20, 150, C::edge, "SUB outline, left" },
        { 21, 150, C::panel, "inside the SUB outline" },
        { 349, 150, C::edge, "SUB outline, right" },
        { 490, 301, C::edge, "TRYCK outline, bottom" },
        { 490, 308, C::bg, "gap between TRYCK and UT" },
        { 11, 69, C::edge, "dot top left" },
        { 969, 69, C::edge, "dot top right" },
        { 11, 449, C::edge, "dot bottom left" },
        { 969, 449, C::edge, "dot bottom right" },
        { 5, 69, C::bg, "beside a dot" },
        { 655, 238, C::panel, "left edge of the cutoff value box, which has no frame" },
    };
    for (const auto& p : points)
        EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), p.colour)) << p.what;
}

namespace
{
// Searches row by row and stops at the first match, because which pixels a glyph fills depends on
// the font and its smoothing. The right and bottom edges are exclusive, and an empty area gives
// false.
bool hasColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (image.getPixelAt (x, y), colour, 12))
                return true;
    return false;
}
} // namespace

TEST (PanelPainting, TitleAndHeadingsInAmber)
{
    BultaProcessor processor;
    BultaPanel panel (processor);
    const auto image = guitest::render (panel);

    EXPECT_TRUE (hasColour (image, { 22, 10, 110, 40 }, C::amber)) << "title";
    // Trimming comes before the fixed size, so the strip begins 12 pixels into the section: SUB at
    // (20, 74) gives x 32 to 71 and y 74 to 97. The height matters in TRYCK, where the label of
    // the large knob is amber too and starts at y 98, just below the strip.
    for (const auto& area : { panel.subArea, panel.attackArea, panel.kroppArea, panel.samspelArea, panel.tryckArea, panel.utArea })
        EXPECT_TRUE (hasColour (image, area.withTrimmedLeft (12).withHeight (24).withWidth (40), C::amber)) << area.toString();
}

namespace
{
// A segment lights when the level covers the whole of it: 0.75 × 14 = 10.5 lights 10 and 0.8 × 14
// = 11.2 lights 11. Levels outside 0 to 1 count as the nearer end, so 1.7 lights 14 and -0.3 none.
struct MeterCase
{
    float level;
    int lit; // segments lit from the bottom
};
} // namespace

TEST (LedMeterPainting, LitSegmentsAndTheirColours)
{
    const MeterCase cases[] { { 0.0f, 0 }, { 0.75f, 10 }, { 0.8f, 11 }, { 1.0f, 14 }, { 1.7f, 14 }, { -0.3f, 0 }, { 0.5f, 7 } };

    LedMeter meter ("SUB");
    meter.setSize (34, 98);
    // The 14 segments share the top 82 of the 98 pixels, about 5.86 each; the 16 rows below are
    // not part of the scale.
    const float sh = 82.0f / 14.0f;

    for (const auto& c : cases)
    {
        meter.level = c.level;
        const auto image = guitest::render (meter);
        for (int i = 0; i < 14; ++i)
        {
            // The middle of segment i, counted upwards from y 82: segment 0 is read at y 79 and
            // segment 13 at y 2.
            const auto y = (int) (82.0f - ((float) i + 0.5f) * sh);
            // The colour belongs to the position, not to the level: segments 0 to 10 light in the
            // LED colour and 11 to 13 in amber, so amber first appears above 11 lit segments.
            const auto expected = i >= c.lit ? C::edge : (i < 11 ? C::led : C::amber);
            EXPECT_TRUE (near (image.getPixelAt (17, y), expected)) << "level " << c.level << ", segment " << i;
        }
        // Between two segments nothing is drawn.
        EXPECT_EQ (image.getPixelAt (17, (int) (82.0f - 3.0f * sh)).getAlpha(), 0);
    }
}

namespace
{
// Angles run clockwise from 12 o'clock: 216 degrees to 504, a sweep of 288 that leaves 72 degrees
// open at the bottom. The middle of the sweep is 360, so a knob at 0.5 points straight up.
constexpr float kStart = juce::MathConstants<float>::pi * 1.2f;
constexpr float kEnd = juce::MathConstants<float>::pi * 2.8f;

// A knob as the look and feel draws it into 74 x 117: centre (37, 58.5),
// arc radius 30.03, body radius 25.278.
juce::Image knob (float position)
{
    BultaLookAndFeel lnf;
    juce::Slider slider;
    // Cleared to transparent, so a pixel with alpha 0 is one the drawing never touched. The size
    // is what a 74 x 133 slider keeps above a value box 16 high.
    juce::Image image (juce::Image::ARGB, 74, 117, true);
    juce::Graphics g (image);
    lnf.drawRotarySlider (g, 0, 0, 74, 117, position, kStart, kEnd, slider);
    return image;
}

// The pixel at a distance from the knob's centre along a clockwise angle from 12 o'clock.
juce::Colour at (const juce::Image& image, float angle, float radius)
{
    // Image y grows downwards, hence the minus before the cosine. For kStart and radius 16 this
    // gives (27.6, 71.4), so pixel (27, 71), to the lower left of the centre.
    return image.getPixelAt ((int) std::floor (37.0f + radius * std::sin (angle)),
                             (int) std::floor (58.5f - radius * std::cos (angle)));
}
} // namespace

TEST (KnobPainting, ArcAndPointerFollowTheValue)
{
    constexpr float arc = 30.03f;
    constexpr float pointer = 16.0f; // between 10.9 and 22.3 from the centre
    // 288 degrees, a little above 9 o'clock; the three-quarter point is its mirror image on the
    // right. At 0.5 the lit arc ends between the two, so one must be amber and the other still
    // unlit.
    const float quarter = kStart + 0.25f * (kEnd - kStart);
    const float threeQuarters = kStart + 0.75f * (kEnd - kStart);

    const auto zero = knob (0.0f);
    EXPECT_TRUE (near (at (zero, quarter, arc), C::edge));
    EXPECT_TRUE (near (at (zero, kStart, pointer), C::led));
    EXPECT_FALSE (near (at (zero, 0.0f, pointer), C::led, 40));

    const auto half = knob (0.5f);
    EXPECT_TRUE (near (at (half, quarter, arc), C::amber));
    EXPECT_TRUE (near (at (half, threeQuarters, arc), C::edge));
    EXPECT_TRUE (near (at (half, 0.0f, pointer), C::led)) << "12 o'clock";
    EXPECT_FALSE (near (at (half, kStart, pointer), C::led, 40));

    const auto full = knob (1.0f);
    EXPECT_TRUE (near (at (full, threeQuarters, arc), C::amber));
    EXPECT_TRUE (near (at (full, kEnd, pointer), C::led));

    // Row 114 lies about 55 pixels below the centre, well outside the arc's radius of 30.03, so
    // alpha 0 here also shows that no background is filled behind the knob.
    EXPECT_EQ (zero.getPixelAt (37, 114).getAlpha(), 0) << "the gap at the bottom stays empty";
}

TEST (ComboPainting, BoxOutlineAndArrow)
{
    BultaLookAndFeel lnf;
    juce::ComboBox box;
    juce::Image image (juce::Image::ARGB, 200, 28, true);
    juce::Graphics g (image);
    // Called directly, this leaves out the child label that shows a combo box's text, so the
    // middle of the box can be read as plain fill.
    lnf.drawComboBox (g, 200, 28, false, 0, 0, 200, 28, box);

    // Corners (182, 12), (190, 12), (186, 17): wide at the top, pointing down.
    EXPECT_TRUE (near (image.getPixelAt (186, 13), C::amber)) << "arrow";
    EXPECT_TRUE (near (image.getPixelAt (183, 12), C::amber)) << "arrow's upper left";
    // The triangle narrows by 0.8 pixels a side per row. At y 15 it spans about 184.4 to 187.6, so
    // x 183, which is inside it at y 12, is now outside.
    EXPECT_TRUE (near (image.getPixelAt (183, 15), C::panel)) << "beside the arrow's lower half";
    EXPECT_TRUE (near (image.getPixelAt (186, 19), C::panel)) << "below the arrow's tip";
    EXPECT_TRUE (near (image.getPixelAt (178, 13), C::panel)) << "left of the arrow";
    EXPECT_TRUE (near (image.getPixelAt (100, 0), C::edge)) << "outline";
    EXPECT_TRUE (near (image.getPixelAt (199, 14), C::edge)) << "outline";
    EXPECT_TRUE (near (image.getPixelAt (100, 14), C::panel)) << "fill";
}

TEST (DicePainting, FaceOutlineAndPipsPerState)
{
    struct State
    {
        juce::Button::ButtonState state;
        juce::Colour face, outline, pips;
    };
    const State states[] {
        { juce::Button::buttonNormal, C::panel, C::edge, C::led },
        { juce::Button::buttonOver, C::amberDim, C::amber, C::led },
        { juce::Button::buttonDown, C::amber, C::amber, C::bg },
    };

    DiceButton die;
    die.setSize (24, 24);
    for (const auto& s : states)
    {
        die.setState (s.state);
        const auto image = guitest::render (die);
        EXPECT_TRUE (near (image.getPixelAt (12, 5), s.face)) << s.state;
        // The outline may cover this edge pixel only in part and leave it translucent. Forcing the
        // alpha to full compares the colour alone.
        EXPECT_TRUE (near (image.getPixelAt (1, 12).withAlpha ((juce::uint8) 0xff), s.outline)) << s.state;
        for (const auto& [x, y] : { std::pair { 7, 7 }, std::pair { 16, 7 }, std::pair { 12, 12 }, std::pair { 7, 16 }, std::pair { 16, 16 } })
            EXPECT_TRUE (near (image.getPixelAt (x, y), s.pips, 20)) << s.state << " pip " << x << "," << y;
        // Midway between the two upper pips, on their own row: pips that grew or ran together
        // would colour it.
        EXPECT_TRUE (near (image.getPixelAt (12, 7), s.face)) << "between two pips";
    }
}
