// The panel's timer, its selectors, its knobs' bindings and its dice.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "sprak/Ordlista.h"
#include "sprak/Oversatt.h"
#include "tests/editor/GuiTest.h"

using guitest::pump;
using sprak::utf8;

namespace
{
// Tests the panel alone, without an editor around it. The member order matters: the panel is
// initialised from the processor and destroyed before it.
struct Panel : ::testing::Test
{
    BultaProcessor processor;
    std::unique_ptr<BultaPanel> panel = std::make_unique<BultaPanel> (processor);

    // Gives the value in the parameter's own units. The id has to exist, because an unknown one
    // yields a null pointer that is dereferenced here.
    float value (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    void set (const char* id, float plain)
    {
        auto* p = processor.apvts.getParameter (id);
        // The host's side works in 0 to 1, so the plain value is converted first.
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
};

// Records the host's view of parameter gestures: begin and end by index.
struct Gestures : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { log.push_back (i); }
    // An end is stored as -1 - i, which keeps it apart from a begin even for index 0: begin 0 is
    // 0, end 0 is -1 and end 4 is -5.
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { log.push_back (-1 - i); }
    std::vector<int> log;
};
} // namespace

TEST_F (Panel, MetersScaleTheOutputAndIgnoreSmallMoves)
{
    struct Step
    {
        float output, duck;
        float sub, shownDuck;
    };
    // The output is multiplied by 1.6 and held within 0 to 1: 0.7 gives 1.12, shown as 1, 0.5
    // gives 0.8 and -0.2 gives 0. Duck is shown unscaled. Every row starts from what the one
    // before left on the meters, so their order matters.
    const Step steps[] {
        { 0.7f, 0.300f, 1.0f, 0.300f },
        { 0.5f, 0.304f, 0.8f, 0.300f },   // a move of 0.004 does not reach the meter
        { 0.5f, 0.306f, 0.8f, 0.306f },   // 0.006 does
        { 0.502f, 0.306f, 0.8f, 0.306f }, // × 1.6 is a move of 0.0032
        { -0.2f, 0.0f, 0.0f, 0.0f },
    };
    for (const auto& s : steps)
    {
        processor.outputLevel = s.output;
        processor.duckLevel = s.duck;
        // Leaves the panel's timer time to carry the levels to the meters.
        pump (120);
        EXPECT_FLOAT_EQ (panel->subMeter.level, s.sub) << s.output;
        EXPECT_FLOAT_EQ (panel->duckMeter.level, s.shownDuck) << s.duck;
    }
}

TEST_F (Panel, PresetSelectorDrivesAndFollowsTheProgram)
{
    ASSERT_EQ (panel->presetBox.getNumItems(), 8);
    EXPECT_EQ (panel->presetBox.getItemText (3), utf8 ("Rökig Bubbla"));
    EXPECT_EQ (panel->presetBox.getItemId (7), 8);

    // Ids are the program number plus one, so id 6 is program 5, and program 2 below shows as id
    // 3.
    panel->presetBox.setSelectedId (6, juce::sendNotificationSync); // "Gummigolv"
    EXPECT_EQ (processor.getCurrentProgram(), 5);

    // The host picks a program; an edit after it shows whether the panel
    // selected the program again.
    processor.setCurrentProgram (2);
    set ("cutoff", 0.9f);
    pump (120);
    EXPECT_EQ (panel->presetBox.getSelectedId(), 3);
    // The edit made the sound differ from the program: the name is marked.
    EXPECT_EQ (panel->presetBox.getText(), "Djuptryck 32 *");
    EXPECT_FLOAT_EQ (value ("cutoff"), 0.9f);
}

TEST_F (Panel, DuckSourceSelectorShowsTheParameter)
{
    // Id 2 stands for the parameter value 1, and id 1, chosen below, for 0.
    EXPECT_EQ (panel->duckSrcBox.getSelectedId(), 2);
    EXPECT_EQ (panel->duckSrcBox.getText(), "DUCK: VARJE TAKTSLAG + KICK");

    panel->duckSrcBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (value ("ducksrc"), 0.0f);
}

TEST_F (Panel, KnobsReturnToTheirDefaults)
{
    const std::pair<Knob*, double> defaults[] {
        { panel->cutoff, 0.3 },
        { panel->octave, -1.0 },
        { panel->kicknote, 36.0 },
        { panel->output, 0.0 },
        { panel->duck, 0.7 },
    };
    for (const auto& [knob, plain] : defaults)
    {
        EXPECT_TRUE (knob->slider.isDoubleClickReturnEnabled());
        EXPECT_NEAR (knob->slider.getDoubleClickReturnValue(), plain, 1e-6);
    }

    set ("cutoff", 0.8f);
    // The f matters: the slider holds the float 0.8f widened to double, which is not equal to the
    // double 0.8.
    EXPECT_DOUBLE_EQ (panel->cutoff->slider.getValue(), 0.8f);
}

TEST_F (Panel, MaterialValueTextFollowsTheLanguage)
{
    // Looks the value box up through panel at every call, so it still works after the panel has
    // been replaced below.
    const auto shown = [this] {
        auto* box = dynamic_cast<juce::Label*> (panel->material->slider.getChildComponent (0));
        return box != nullptr ? box->getText() : juce::String ("<no value box>");
    };
    EXPECT_EQ (shown(), utf8 ("Trä"));

    // Stays in force to the end of the test, so the redraws and the typed words below all meet
    // English.
    const guitest::Language english (true);
    panel = std::make_unique<BultaPanel> (processor);
    sprak::oversattAllt (*panel);
    EXPECT_EQ (shown(), "Wood");

    set ("material", 1.0f);
    pump (20);
    EXPECT_EQ (shown(), "Air") << "a redraw after a move stays English";
    set ("material", 2.0f / 3.0f);
    pump (20);
    EXPECT_EQ (shown(), "Relay");

    // Words of both languages are accepted while English is active; those beginning with "Rel"
    // mean 2/3 and the others 1.
    for (const char* typed : { "Relay", "Relä", "Air", "Luft" })
        EXPECT_NEAR (panel->material->slider.getValueFromText (utf8 (typed)), utf8 (typed).startsWith ("Rel") ? 2.0 / 3.0 : 1.0, 1e-6)
            << typed;
}

TEST_F (Panel, DiceStayInTheirRangesAndLeaveOtherParametersAlone)
{
    struct Range
    {
        const char* id;
        float lo, hi;
    };
    const std::pair<DiceButton*, std::vector<Range>> dice[] {
        { &panel->diceSub, { { "wave", 0.0f, 0.6f }, { "flask", 0.05f, 0.6f }, { "decay", 0.1f, 0.6f } } },
        { &panel->diceAttack, { { "material", 0.0f, 1.0f }, { "click", 0.2f, 0.75f }, { "snap", 0.1f, 0.85f } } },
        { &panel->diceKropp, { { "cutoff", 0.15f, 0.6f }, { "qbite", 0.1f, 0.85f } } },
        { &panel->diceSamspel, { { "duck", 0.35f, 0.9f } } },
    };
    const char* all[] { "octave", "wave", "flask", "decay", "material", "click", "snap", "cutoff",
                        "qbite", "duck", "kicknote", "stress", "tight", "ducksrc", "output" };

    for (const auto& [die, ranges] : dice)
    {
        // Taken anew for each die, because the dice before it have already moved their own
        // parameters.
        std::map<std::string, float> before;
        for (const auto* id : all)
            before[id] = value (id);

        std::map<std::string, bool> moved;
        for (int i = 0; i < 200; ++i)
        {
            die->onClick();
            for (const auto& r : ranges)
            {
                EXPECT_GE (value (r.id), r.lo) << r.id;
                EXPECT_LT (value (r.id), r.hi) << r.id;
                // Remembers a move from any of the throws, as a single throw may land on the old
                // value.
                moved[r.id] = moved[r.id] || ! juce::exactlyEqual (value (r.id), before[r.id]);
            }
        }

        for (const auto* id : all)
        {
            const bool listed = std::any_of (ranges.begin(), ranges.end(), [id] (const Range& r) { return std::string (r.id) == id; });
            // Works both ways: a listed parameter must have moved at least once, and one not
            // listed must still have its value from before the throws.
            EXPECT_EQ (moved[id] || ! juce::exactlyEqual (value (id), before[id]), listed) << id;
        }
    }
}

TEST_F (Panel, OneGesturePerRandomisedParameterInOrder)
{
    Gestures gestures;
    processor.addListener (&gestures);

    panel->diceAttack.triggerClick();
    pump (50);

    // The listener is a local object and has to be taken off before it goes out of scope.
    processor.removeListener (&gestures);
    const int material = 4, click = 5, snap = 6;
    // Written out, the log is 4, -5, 5, -6, 6, -7: each gesture ends before the next begins.
    EXPECT_EQ (gestures.log, (std::vector<int> { material, -1 - material, click, -1 - click, snap, -1 - snap }));
}
