// Factory programs: names, the twelve values each sets as host gestures, the
// parameters they leave alone, and indices outside the list.
#include "processor/PluginProcessor.h"
#include "processor/Presets.h"

#include <gtest/gtest.h>

namespace
{
// Drives a real BultaProcessor through its program interface and compares the outcome with the
// tables it applies. Each test builds its own processor, so no value or program choice carries
// over to the next. Changes go in through setCurrentProgram or a host-notifying parameter write;
// results come back through raw, in the parameter's own unit and only for IDs that exist, or as
// the ordered event texts HostLog collects.
float raw (BultaProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

// Records gestures and value changes in the order hosts would see them.
struct HostLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events.add ("set " + juce::String (index));
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.add ("begin " + juce::String (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.add ("end " + juce::String (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // This callback also reports changes such as latency, which would disturb the expected
        // order, so only program changes are logged.
        if (details.programChanged)
            events.add ("program changed");
    }

    juce::StringArray events;
};

// A name's position is its program index. The bytes are UTF-8, so they must be read with fromUTF8.
const char* const kNames[] = { "Träkällare 45", "Klibbig Studs", "Djuptryck 32", "Rökig Bubbla",
                               "Torr Puls", "Gummigolv", "Nattskift", "Rostig Drone" };

TEST (Programs, HaveTheirNamesAndNothingOutsideTheList)
{
    BultaProcessor p;
    ASSERT_EQ (p.getNumPrograms(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (p.getProgramName (i), juce::String::fromUTF8 (kNames[i])) << i;
    // One past the last and one below the first: both give an empty name, not the nearest one.
    EXPECT_EQ (p.getProgramName (8), juce::String());
    EXPECT_EQ (p.getProgramName (-1), juce::String());

    p.changeProgramName (1, "Mine");
    EXPECT_EQ (p.getProgramName (1), "Klibbig Studs");
}

TEST (Programs, StartOnProgramZeroWhichEqualsTheDefaults)
{
    BultaProcessor p;
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // Both sides are normalised to 0..1, so one comparison serves every unit. The cast needs each
    // parameter to be a RangedAudioParameter.
    for (auto* parameter : p.getParameters())
    {
        auto* r = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        EXPECT_FLOAT_EQ (r->getValue(), r->getDefaultValue()) << r->paramID;
    }
}

class EveryProgram : public ::testing::TestWithParam<int>
{
};

TEST_P (EveryProgram, SetsItsTwelveValuesAndLeavesTheSetupAlone)
{
    const auto index = GetParam();
    BultaProcessor p;
    // A user setup that no program may change.
    p.apvts.getParameter ("kicknote")->setValueNotifyingHost (p.apvts.getParameter ("kicknote")->convertTo0to1 (40));
    // The setter takes a normalised value. For tight and ducksrc that equals the plain value read
    // back below, while kicknote needed converting.
    p.apvts.getParameter ("tight")->setValueNotifyingHost (0.9f);
    p.apvts.getParameter ("ducksrc")->setValueNotifyingHost (0.0f);
    // Start from another program so every value has to move.
    p.setCurrentProgram ((index + 3) % 8);

    // The start always differs from the target: index 6 comes from (6 + 3) % 8 = 1.
    p.setCurrentProgram (index);

    EXPECT_EQ (p.getCurrentProgram(), index);
    const auto& preset = bulta::kPresets[(size_t) index];
    for (size_t i = 0; i < bulta::kPresetParameterIds.size(); ++i)
        EXPECT_FLOAT_EQ (raw (p, bulta::kPresetParameterIds[i]), preset.values[i]) << bulta::kPresetParameterIds[i];
    EXPECT_EQ (raw (p, "kicknote"), 40.0f);
    EXPECT_FLOAT_EQ (raw (p, "tight"), 0.9f);
    EXPECT_EQ (raw (p, "ducksrc"), 0.0f);
}

// Range excludes its end, so this runs programs 0 to 7.
INSTANTIATE_TEST_SUITE_P (Table, EveryProgram, ::testing::Range (0, 8));

TEST (Programs, SpotValuesOfTheTable)
{
    BultaProcessor p;
    p.setCurrentProgram (7);
    // Literal numbers catch an accidental edit of the table, which EveryProgram would follow
    // because it reads its expectations from there.
    EXPECT_FLOAT_EQ (raw (p, "output"), -2.0f);
    p.setCurrentProgram (2);
    EXPECT_EQ (raw (p, "octave"), -2.0f);
    EXPECT_EQ (raw (p, "material"), 1.0f);
    EXPECT_EQ (p.apvts.getParameter ("material")->getCurrentValueAsText(), "Luft");
}

TEST (Programs, EachValueIsItsOwnGestureAndTheHostHearsOfTheChange)
{
    BultaProcessor p;
    HostLog log;
    p.addListener (&log);
    p.setCurrentProgram (5);
    // The processor keeps a bare pointer and outlives log, which was declared later, so the
    // listener has to come off first.
    p.removeListener (&log);

    juce::StringArray expected;
    // Each parameter closes its gesture before the next one opens, in the order of the ID list,
    // and a set is expected even where the value stays the same.
    for (auto* id : bulta::kPresetParameterIds)
    {
        const auto index = juce::String (p.apvts.getParameter (id)->getParameterIndex());
        expected.add ("begin " + index);
        expected.add ("set " + index);
        expected.add ("end " + index);
    }
    expected.add ("program changed");
    EXPECT_EQ (log.events.joinIntoString (", "), expected.joinIntoString (", "));
}

TEST (Programs, ReselectingUndoesEditsAndEditsKeepTheProgram)
{
    BultaProcessor p;
    p.setCurrentProgram (3);
    p.apvts.getParameter ("cutoff")->setValueNotifyingHost (0.99f);
    EXPECT_EQ (p.getCurrentProgram(), 3);
    // Choosing the program that is already current must apply it again, not return early.
    p.setCurrentProgram (3);
    EXPECT_FLOAT_EQ (raw (p, "cutoff"), 0.55f);
}

TEST (Programs, IndicesOutsideTheListChangeNothing)
{
    BultaProcessor p;
    p.setCurrentProgram (4);
    p.apvts.getParameter ("wave")->setValueNotifyingHost (0.77f);

    for (int bad : { -1, 8, 100, std::numeric_limits<int>::min() })
    {
        p.setCurrentProgram (bad);
        EXPECT_EQ (p.getCurrentProgram(), 4) << bad;
        // The edit has to survive along with the program number, so a bad index may not fall back
        // to another program.
        EXPECT_FLOAT_EQ (raw (p, "wave"), 0.77f) << bad;
    }
}
} // namespace
