// Fine control of the knobs: Shift drags ten times finer, the wheel moves in
// small steps (finer with Shift), Alt-click and double-click reset, and each
// drag or wheel run is one host gesture.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "tests/editor/GuiTest.h"

using guitest::mouse;
using guitest::notch;
using guitest::pump;

namespace
{
// Works on a panel without an editor around it. Members are destroyed in reverse order, so the
// gesture listener and the panel go before the processor they refer to.
struct FineControl : ::testing::Test
{
    BultaProcessor processor;
    std::unique_ptr<BultaPanel> panel = std::make_unique<BultaPanel> (processor);
    guitest::Gestures gestures { processor };

    KnobSlider& cutoff() { return panel->cutoff->slider; }
    // Position along the knob's travel from 0 to 1. Drag and wheel distances are compared in this
    // measure, because equal moves of a skewed knob give unequal changes of its value.
    double proportion (KnobSlider& s) { return s.valueToProportionOfLength (s.getValue()); }

    // Drags from the centre of a knob by dx pixels to the right, in steps.
    void drag (KnobSlider& s, float dx, juce::ModifierKeys mods)
    {
        // Every event carries the same start as its press position, from which mouse() also
        // derives whether the mouse has moved. A dx of 22 gives drags at 5.5, 11, 16.5 and 22
        // pixels.
        const auto start = s.getLocalBounds().getCentre().toFloat();
        s.mouseDown (mouse (s, start, mods.withFlags (juce::ModifierKeys::leftButtonModifier), 1, start));
        for (int i = 1; i <= 4; ++i)
        {
            const auto at = start + juce::Point<float> (dx * (float) i / 4.0f, 0.0f);
            s.mouseDrag (mouse (s, at, mods.withFlags (juce::ModifierKeys::leftButtonModifier), 1, start));
        }
        s.mouseUp (mouse (s, start + juce::Point<float> (dx, 0.0f), mods, 1, start));
    }
};
} // namespace

TEST_F (FineControl, ShiftDragMovesTenTimesFiner)
{
    // A small knob takes 220 pixels for its whole range.
    struct Case
    {
        juce::ModifierKeys mods;
        double expectedMove;
    };
    // The same 22 pixels move the knob by 0.1 of its travel, and by 0.01 with Shift.
    const Case cases[] {
        { {}, 22.0 / 220.0 },
        { juce::ModifierKeys::shiftModifier, 2.2 / 220.0 },
    };
    for (const auto& c : cases)
    {
        cutoff().setValue (0.3, juce::sendNotificationSync);
        const auto before = proportion (cutoff());
        // Cleared after the start value is set, so that just the drag's own gesture is counted.
        gestures.log.clear();

        drag (cutoff(), 22.0f, c.mods);

        EXPECT_NEAR (proportion (cutoff()) - before, c.expectedMove, 1e-4) << c.mods.getRawFlags();
        EXPECT_EQ (gestures.begun(), 1);
        EXPECT_EQ (gestures.ended(), 1);
    }
}

TEST_F (FineControl, ShiftPressedHalfwayKeepsTheValueContinuous)
{
    cutoff().setValue (0.3, juce::sendNotificationSync);
    const auto before = proportion (cutoff());
    auto& s = cutoff();
    const auto start = s.getLocalBounds().getCentre().toFloat();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto shiftLeft = left.withFlags (juce::ModifierKeys::shiftModifier);

    s.mouseDown (mouse (s, start, left, 1, start));
    s.mouseDrag (mouse (s, start + juce::Point<float> (22.0f, 0.0f), left, 1, start));
    s.mouseDrag (mouse (s, start + juce::Point<float> (44.0f, 0.0f), shiftLeft, 1, start));
    s.mouseUp (mouse (s, start + juce::Point<float> (44.0f, 0.0f), {}, 1, start));

    // The first 22 pixels count in full and the next 22 as 2.2, together 0.11 of the travel.
    // Applying the fine rate to all 44 pixels would give 0.02 and make the knob jump back when
    // Shift goes down.
    EXPECT_NEAR (proportion (s) - before, (22.0 + 2.2) / 220.0, 1e-4);
}

TEST_F (FineControl, WheelMovesInSmallStepsAsOneGesturePerRun)
{
    struct Case
    {
        juce::ModifierKeys mods;
        bool up;
        double step;
    };
    // Steps are signed shares of the travel, and each case makes three of them from the same start
    // value.
    const Case cases[] {
        { {}, true, KnobSlider::kHjulsteg },
        { {}, false, -KnobSlider::kHjulsteg },
        { juce::ModifierKeys::shiftModifier, true, KnobSlider::kFintHjulsteg },
    };
    for (const auto& c : cases)
    {
        cutoff().setValue (0.3, juce::sendNotificationSync);
        const auto before = proportion (cutoff());
        gestures.log.clear();

        for (int i = 0; i < 3; ++i)
            cutoff().mouseWheelMove (mouse (cutoff(), { 10.0f, 10.0f }, c.mods), notch (c.up));

        EXPECT_NEAR (proportion (cutoff()) - before, 3 * c.step, 1e-6);
        // No messages have been delivered since the first notch, so the run is still open and its
        // end has not reached the host.
        EXPECT_TRUE (cutoff().iHjulrunda());
        EXPECT_EQ (gestures.begun(), 1) << "the run is one gesture";
        EXPECT_EQ (gestures.ended(), 0) << "still running";

        // Waiting past the pause closes the run without further input; the extra 200 ms allow for
        // a late timer. The begin count must stay at one.
        pump (KnobSlider::kHjulpausMs + 200);
        EXPECT_FALSE (cutoff().iHjulrunda());
        EXPECT_EQ (gestures.begun(), 1);
        EXPECT_EQ (gestures.ended(), 1);
    }
}

TEST_F (FineControl, WheelMovesAStepOfASteppedParameterAndStopsAtTheEnds)
{
    auto& octave = panel->octave->slider;
    // An interval above zero marks a stepped parameter, for which one notch must move a whole
    // interval, however small the wheel step is.
    ASSERT_GT (octave.getInterval(), 0.0);
    const auto before = octave.getValue();
    octave.mouseWheelMove (mouse (octave, { 5.0f, 5.0f }), notch (true));
    // The limit covers a start value that is already at or near the top.
    EXPECT_DOUBLE_EQ (octave.getValue(), juce::jmin (octave.getMaximum(), before + octave.getInterval()));

    cutoff().setValue (cutoff().getMaximum(), juce::sendNotificationSync);
    // A notch at the maximum changes no value but still opens a run, which is why two begins are
    // expected below.
    cutoff().mouseWheelMove (mouse (cutoff(), { 5.0f, 5.0f }), notch (true));
    EXPECT_DOUBLE_EQ (cutoff().getValue(), cutoff().getMaximum());

    // Leaving a knob ends its run at once.
    EXPECT_EQ (gestures.begun(), 2) << "one run per knob";
    // Both runs are still open, since nothing was pumped in between. The exit must close each
    // without waiting for the pause.
    for (auto* s : { &octave, &cutoff() })
    {
        s->mouseExit (mouse (*s, { -1.0f, -1.0f }));
        EXPECT_FALSE (s->iHjulrunda());
    }
    EXPECT_EQ (gestures.ended(), 2);
}

TEST_F (FineControl, AltClickAndDoubleClickResetToTheDefault)
{
    auto* param = processor.apvts.getParameter ("cutoff");
    // JUCE keeps the default as 0 to 1, while the raw parameter value read below is in the
    // parameter's own units, so it is converted first.
    const auto standard = param->convertFrom0to1 (param->getDefaultValue());
    const auto centre = cutoff().getLocalBounds().getCentre().toFloat();

    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    // Alt-click is a press and a release, whereas the double-click arrives as a single call. Each
    // has to begin and end its gesture within its own events.
    const std::function<void()> resets[] {
        [&] {
            cutoff().mouseDown (mouse (cutoff(), centre, alt.withFlags (juce::ModifierKeys::leftButtonModifier), 1, centre));
            cutoff().mouseUp (mouse (cutoff(), centre, alt, 1, centre));
        },
        [&] { cutoff().mouseDoubleClick (mouse (cutoff(), centre, {}, 2, centre)); },
    };
    for (const auto& reset : resets)
    {
        cutoff().setValue (0.8, juce::sendNotificationSync);
        gestures.log.clear();
        reset();
        // Reads the parameter and not the slider, so the reset must have reached the processor.
        EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("cutoff")->load(), standard);
        EXPECT_EQ (gestures.begun(), 1);
        EXPECT_EQ (gestures.ended(), 1);
    }
}
