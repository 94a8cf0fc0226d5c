// Undo and redo of the user's own changes: every kind of change on the panel
// is one step that restores exactly the values before it, host automation and
// host program changes are never steps, and the history lives with the
// processor, not with the editor or the saved state.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "tests/editor/GuiTest.h"

using guitest::mouse;
using guitest::notch;
using guitest::pump;

namespace
{
// The editor is declared after the processor and so is destroyed first. Holding it by pointer lets
// a test close and reopen it while the processor and its history live on.
struct Undo : guitest::SettingsFolder
{
    BultaProcessor processor;
    std::unique_ptr<BultaEditor> editor = std::make_unique<BultaEditor> (processor);

    BultaPanel& panel() { return *editor->panel; }
    std::vector<float> values() { return Inspelning::bild (processor); }

    // Plays a whole gesture synchronously: press at the centre, one horizontal move of dx pixels,
    // release with no button held. Each call should leave one step in the history.
    void drag (KnobSlider& s, float dx)
    {
        const auto start = s.getLocalBounds().getCentre().toFloat();
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        s.mouseDown (mouse (s, start, left, 1, start));
        s.mouseDrag (mouse (s, start + juce::Point<float> (dx, 0.0f), left, 1, start));
        s.mouseUp (mouse (s, start + juce::Point<float> (dx, 0.0f), {}, 1, start));
    }
};

// The action receives the fixture when it is run, so a row can reach the panel's current controls.
struct Change
{
    const char* name;
    std::function<void (Undo&)> make;
};
} // namespace

TEST_F (Undo, EachKindOfChangeIsOneStepRestoringExactlyThePreviousValues)
{
    const Change changes[] {
        { "drag", [] (Undo& t) { t.drag (t.panel().cutoff->slider, 37.0f); } },
        { "fine drag", [] (Undo& t) { t.drag (t.panel().stress->slider, 13.0f); } },
        { "typed value",
          [] (Undo& t) {
              auto& s = t.panel().decay->slider;
              for (auto* c : s.getChildren())
                  if (auto* box = dynamic_cast<juce::Label*> (c))
                      box->setText ("321 ms", juce::sendNotificationSync);
          } },
        { "wheel run",
          [] (Undo& t) {
              auto& s = t.panel().qbite->slider;
              for (int i = 0; i < 4; ++i)
                  s.mouseWheelMove (mouse (s, { 5.0f, 5.0f }), notch (true));
              // Ends the run explicitly, so that the four notches are one finished step before the
              // history is checked.
              s.avslutaHjulrunda();
          } },
        { "reset", [] (Undo& t) { t.panel().snap->slider.mouseDoubleClick (mouse (t.panel().snap->slider, { 5.0f, 5.0f }, {}, 2)); } },
        { "randomise", [] (Undo& t) { t.panel().diceAttack.onClick(); } },
        { "preset", [] (Undo& t) { t.panel().presetBox.setSelectedId (7, juce::sendNotificationSync); } },
    };

    // Start away from the defaults so that a reset changes something.
    processor.setCurrentProgram (2);
    // This and the program change above come in as from the host, which records nothing, so the
    // first case starts with an empty history.
    processor.apvts.getParameter ("snap")->setValueNotifyingHost (0.77f);

    for (const auto& c : changes)
    {
        const auto before = values();
        const auto programBefore = processor.getCurrentProgram();
        c.make (*this);
        const auto after = values();
        // A change without effect would let the comparisons after undo pass for nothing, so the
        // test stops here.
        ASSERT_NE (after, before) << c.name;

        ASSERT_TRUE (processor.undoManager.canUndo()) << c.name;
        editor->angra();
        EXPECT_EQ (values(), before) << c.name;
        EXPECT_EQ (processor.getCurrentProgram(), programBefore) << c.name;

        editor->gorOm();
        EXPECT_EQ (values(), after) << c.name;
        editor->angra();
        EXPECT_EQ (values(), before) << c.name;
        // Undo, redo and undo again leave the values as they were before the change. If the change
        // had been split into two steps, one would still be left to undo.
        EXPECT_FALSE (processor.undoManager.canUndo()) << c.name << ": exactly one step";
        // The undone step is still there to redo; clearing it gives the next case an empty
        // history.
        processor.undoManager.clearUndoHistory();
    }
}

TEST_F (Undo, UndoingARandomiseSetsEveryParameterAsAGestureInOneStep)
{
    panel().diceSub.onClick();
    // Created after the roll, so it counts the gestures of the undo alone.
    const guitest::Gestures gestures (processor);
    editor->angra();
    EXPECT_EQ (gestures.begun(), 3) << "wave, flask and decay";
    EXPECT_EQ (gestures.ended(), 3);
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (Undo, HostAutomationAndHostProgramChangesAreNotRecorded)
{
    processor.apvts.getParameter ("cutoff")->setValueNotifyingHost (0.9f);
    processor.setCurrentProgram (4);
    pump (80); // the panel's timer follows the program without recording it
    EXPECT_FALSE (processor.undoManager.canUndo());

    // The host automates another parameter while the user drags a knob.
    auto& s = panel().duck->slider;
    const auto duckBefore = s.getValue();
    const auto start = s.getLocalBounds().getCentre().toFloat();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // Written out instead of calling drag() because the automation has to arrive while the button
    // is down.
    s.mouseDown (mouse (s, start, left, 1, start));
    processor.apvts.getParameter ("qbite")->setValueNotifyingHost (0.66f);
    s.mouseDrag (mouse (s, start + juce::Point<float> (20.0f, 0.0f), left, 1, start));
    s.mouseUp (mouse (s, start + juce::Point<float> (20.0f, 0.0f), {}, 1, start));

    editor->angra();
    EXPECT_DOUBLE_EQ (s.getValue(), duckBefore);
    // A step that took in everything that changed between press and release would put qbite back
    // as well. It must hold only the parameter the user moved.
    EXPECT_FLOAT_EQ (processor.apvts.getParameter ("qbite")->getValue(), 0.66f) << "automation is not undone";
}

TEST_F (Undo, KeepsMoreThanFiftyStepsAcrossReopeningButNotInTheSavedState)
{
    const auto start = values();
    // The drags alternate so that the knob drifts only 2 pixels per pair, 60 in all. Sixty drags
    // one way could run into the end of the range, where a drag changes nothing and leaves no
    // step.
    for (int i = 0; i < 60; ++i)
        drag (panel().cutoff->slider, (i % 2 == 0) ? 5.0f : -3.0f);

    // Closed before the new one is made; assigning directly would build the second editor while
    // the first still exists.
    editor.reset();
    editor = std::make_unique<BultaEditor> (processor);
    for (int i = 0; i < 60; ++i)
        editor->angra();
    EXPECT_EQ (values(), start);

    // At this point all 60 steps are waiting to be redone, so the redo check on the other
    // processor has something to catch if the history were saved.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    BultaProcessor other;
    other.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (other.undoManager.canUndo());
    EXPECT_FALSE (other.undoManager.canRedo());
}

TEST_F (Undo, KeysAndHeaderButtonsUndoAndRedo)
{
    const auto before = values();
    drag (panel().duck->slider, 30.0f);
    const auto after = values();
    // Lets the buttons catch up with the history before their enabled state is read.
    pump (50);
    EXPECT_TRUE (editor->angraKnapp.isEnabled());
    EXPECT_FALSE (editor->gorOmKnapp.isEnabled());

    const auto cmd = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    struct Key
    {
        juce::KeyPress key;
        bool undoes;
    };
    // The order matters, as there is only one step to move over: undo and redo must alternate. The
    // capital Z without shift still undoes, and the last row redoes, which leaves a step for the
    // button below.
    const Key keys[] {
        { juce::KeyPress ('z', cmd, 0), true },
        { juce::KeyPress ('z', cmd | shift, 0), false },
        { juce::KeyPress ('Z', cmd, 0), true },
        { juce::KeyPress ('y', cmd, 0), false },
    };
    for (const auto& k : keys)
    {
        EXPECT_TRUE (editor->keyPressed (k.key)) << k.key.getTextDescription();
        EXPECT_EQ (values(), k.undoes ? before : after) << k.key.getTextDescription();
    }
    // Without the command key the press must be reported as unused, so that it can go on to
    // others.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('z', 0, 0)));

    editor->angraKnapp.onClick();
    pump (50);
    EXPECT_EQ (values(), before);
    EXPECT_FALSE (editor->angraKnapp.isEnabled());
    EXPECT_TRUE (editor->gorOmKnapp.isEnabled());
    editor->gorOmKnapp.onClick();
    EXPECT_EQ (values(), after);
}
