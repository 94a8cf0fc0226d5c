// Where the panel puts its children and sections at the editor's size.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "tests/editor/GuiTest.h"

TEST (PanelLayout, BoundsAt980x460)
{
    BultaProcessor processor;
    BultaPanel p (processor);
    // All the bounds below follow from this size, which the panel has straight after construction,
    // with no editor around it.
    ASSERT_EQ (p.getBounds(), juce::Rectangle<int> (0, 0, 980, 460));

    using R = juce::Rectangle<int>;
    // Component bounds are relative to the parent: ljud.box at x 150 stands at 540 + 150 = 690 in
    // the panel. The areas are plain rectangles in the panel's own coordinates.
    const std::pair<const char*, std::pair<R, R>> expected[] {
        { "ljud", { p.ljud.getBounds(), { 540, 15, 424, 28 } } },
        { "ljud.box", { p.ljud.box.getBounds(), { 150, 0, 252, 28 } } },
        { "subArea", { p.subArea, { 20, 74, 330, 179 } } },
        { "attackArea", { p.attackArea, { 20, 265, 330, 179 } } },
        { "kroppArea", { p.kroppArea, { 630, 74, 330, 179 } } },
        { "samspelArea", { p.samspelArea, { 630, 265, 330, 179 } } },
        { "tryckArea", { p.tryckArea, { 362, 74, 256, 228 } } },
        { "utArea", { p.utArea, { 362, 314, 256, 130 } } },
        { "diceSub", { p.diceSub.getBounds(), { 318, 78, 24, 24 } } },
        { "diceKropp", { p.diceKropp.getBounds(), { 928, 78, 24, 24 } } },
        { "diceAttack", { p.diceAttack.getBounds(), { 318, 269, 24, 24 } } },
        { "diceSamspel", { p.diceSamspel.getBounds(), { 928, 269, 24, 24 } } },
        { "duckSrcBox", { p.duckSrcBox.getBounds(), { 726, 269, 194, 22 } } },
        { "subMeter", { p.subMeter.getBounds(), { 536, 338, 34, 98 } } },
        { "duckMeter", { p.duckMeter.getBounds(), { 574, 338, 34, 98 } } },
    };
    for (const auto& [name, bounds] : expected)
        EXPECT_EQ (bounds.first, bounds.second) << name;

    struct KnobBounds
    {
        Knob* knob;
        R label, slider;
    };
    // A label lies directly on top of its slider, so octave's begins at 96 + 18 = 114. Knobs in a
    // row are 4 apart: 74 + 4 puts the first four at 30, 108, 186 and 264, and the wider ones
    // advance by 100 + 4.
    const KnobBounds knobs[] {
        { p.octave, { 30, 96, 74, 18 }, { 30, 114, 74, 133 } },
        { p.wave, { 108, 96, 74, 18 }, { 108, 114, 74, 133 } },
        { p.flask, { 186, 96, 74, 18 }, { 186, 114, 74, 133 } },
        { p.decay, { 264, 96, 74, 18 }, { 264, 114, 74, 133 } },
        { p.material, { 30, 287, 100, 18 }, { 30, 305, 100, 133 } },
        { p.click, { 134, 287, 100, 18 }, { 134, 305, 100, 133 } },
        { p.snap, { 238, 287, 100, 18 }, { 238, 305, 100, 133 } },
        { p.cutoff, { 640, 96, 100, 18 }, { 640, 114, 100, 133 } },
        { p.qbite, { 744, 96, 100, 18 }, { 744, 114, 100, 133 } },
        { p.tight, { 848, 96, 100, 18 }, { 848, 114, 100, 133 } },
        { p.duck, { 640, 287, 153, 18 }, { 640, 305, 153, 133 } },
        { p.kicknote, { 797, 287, 153, 18 }, { 797, 305, 153, 133 } },
        { p.stress, { 382, 98, 216, 18 }, { 382, 116, 216, 172 } },
        { p.output, { 372, 338, 164, 18 }, { 372, 356, 164, 80 } },
    };
    for (const auto& k : knobs)
    {
        EXPECT_EQ (k.knob->label.getBounds(), k.label) << k.knob->label.getText();
        EXPECT_EQ (k.knob->slider.getBounds(), k.slider) << k.knob->label.getText();
    }
}

// JUCE draws children in this order, later ones in front, so a change in the order of creation can
// alter what covers what.
TEST (PanelLayout, ChildrenInCreationOrderWithTheirSettings)
{
    BultaProcessor processor;
    BultaPanel p (processor);

    std::vector<juce::Component*> expected;
    // Each knob adds its slider before its label, and all knobs come before the other children.
    for (const auto& k : p.knobs)
    {
        expected.push_back (&k->slider);
        expected.push_back (&k->label);
    }
    for (juce::Component* c : std::initializer_list<juce::Component*> { &p.duckSrcBox, &p.diceSub, &p.diceAttack, &p.diceKropp,
                                                                        &p.diceSamspel, &p.ljud, &p.subMeter, &p.duckMeter })
        expected.push_back (c);
    // Compares the complete list, so an extra or missing child fails as well as a misplaced one.
    EXPECT_EQ (std::vector<juce::Component*> (p.getChildren().begin(), p.getChildren().end()), expected);

    for (const auto& k : p.knobs)
    {
        // Tells the one large knob by its address: p.stress points to an element of p.knobs.
        const bool large = k.get() == p.stress;
        EXPECT_EQ (k->slider.getTextBoxWidth(), large ? 90 : 70);
        EXPECT_EQ (k->slider.getTextBoxHeight(), 16);
        EXPECT_EQ (k->label.getFont().getHeight(), large ? 16.0f : 11.0f);
        EXPECT_TRUE (k->label.getFont().isBold());
        EXPECT_EQ (k->label.findColour (juce::Label::textColourId), large ? BultaColours::amber : BultaColours::text);
        EXPECT_TRUE (k->slider.isTextBoxEditable());
        // The distance in pixels that covers the whole range, so the large knob needs a longer
        // drag for the same change.
        EXPECT_EQ (k->slider.getMouseDragSensitivity(), large ? 320 : 220);
    }
}
