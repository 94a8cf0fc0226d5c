// A user preset in the processor: what loading one sets and leaves, the
// "changed" mark, and the saved state that remembers it.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using namespace bulta;

// Gives the parameter's value in its own units, not scaled to 0..1. JUCE returns a null pointer
// for an unknown ID, so the ID must exist.
float raw (BultaProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

// JUCE's setter takes a value scaled to 0..1, so the plain value is converted first.
void set (BultaProcessor& p, const char* id, float plain)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

presets::UserPreset somePreset()
{
    return { "Min bas", { -2.0f, 0.25f, 0.5f, 0.9f, 0.66f, 0.1f, 0.2f, 0.75f, 0.6f, 0.4f, 0.33f, -3.5f } };
}

juce::MemoryBlock saved (BultaProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

TEST (UserPresetInProcessor, LoadingSetsTheTwelveValuesAndLeavesTheSetup)
{
    BultaProcessor p;
    // The program and the settings outside the preset are put in place before loading, so anything
    // the load overwrites shows up below.
    p.setCurrentProgram (3);
    set (p, ids::kicknote, 40.0f);
    set (p, ids::tight, 0.9f);
    set (p, ids::ducksrc, 0.0f);
    MidiSettings settings;
    settings.bendRange = 12;
    p.setMidiSettings (settings);

    const auto preset = somePreset();
    p.loadUserPreset (preset);
    // A small tolerance, since a value can lose its last digits on the way through the 0..1 scale.
    for (std::size_t i = 0; i < kPresetParameterIds.size(); ++i)
        EXPECT_NEAR (raw (p, kPresetParameterIds[i]), preset.values[i], 1.0e-6f) << kPresetParameterIds[i];
    EXPECT_EQ (raw (p, ids::kicknote), 40.0f);
    EXPECT_EQ (raw (p, ids::tight), 0.9f);
    EXPECT_EQ (raw (p, ids::ducksrc), 0.0f);
    EXPECT_EQ (p.midiSettings().bendRange, 12);
    // The host's program stays a factory program.
    EXPECT_EQ (p.getCurrentProgram(), 3);
    ASSERT_TRUE (p.loadedUserPreset().has_value());
    EXPECT_EQ (p.loadedUserPreset()->name, "Min bas");
    EXPECT_FALSE (p.userPresetChanged());
}

TEST (UserPresetInProcessor, ChangedOnceASoundValueMovesAndForgottenByAProgram)
{
    BultaProcessor p;
    p.loadUserPreset (somePreset());
    // Outside the preset: not a change of its sound.
    set (p, ids::kicknote, 50.0f);
    EXPECT_FALSE (p.userPresetChanged());
    // The preset holds 0.75 for the cutoff. Moving to 0.76 sets the mark and returning to 0.75
    // clears it, so the mark reflects a comparison with the loaded values and does not stay set
    // after the first edit.
    set (p, ids::cutoff, 0.76f);
    EXPECT_TRUE (p.userPresetChanged());
    set (p, ids::cutoff, 0.75f);
    EXPECT_FALSE (p.userPresetChanged());

    p.setCurrentProgram (1);
    EXPECT_FALSE (p.loadedUserPreset().has_value());
    EXPECT_FALSE (p.userPresetChanged());
}

TEST (UserPresetInProcessor, TheProjectRemembersThePresetAndWhetherItChanged)
{
    for (const bool change : { false, true })
    {
        BultaProcessor before;
        before.loadUserPreset (somePreset());
        // None of the preset's values is 0.8, so this certainly departs from it.
        if (change)
            set (before, ids::wave, 0.8f);
        const auto block = saved (before);

        BultaProcessor after;
        after.setStateInformation (block.getData(), (int) block.getSize());
        ASSERT_TRUE (after.loadedUserPreset().has_value()) << change;
        EXPECT_EQ (after.loadedUserPreset()->name, "Min bas");
        // The record carries the values as loaded, not the current ones. In the changed round wave
        // is 0.8 while the record keeps the preset's own value, and that difference is what lets
        // the restored processor know it was changed.
        EXPECT_EQ (after.loadedUserPreset()->values, before.loadedUserPreset()->values);
        EXPECT_EQ (after.userPresetChanged(), change);
        // Saved again, the same block.
        EXPECT_EQ (saved (after), block) << change;
    }
}

TEST (UserPresetInProcessor, StatesWithoutAUsableRecordLoadNoPreset)
{
    // Wraps the children in a state and packs it in JUCE's binary form. The parse result is
    // dereferenced unchecked, so the children must be well-formed XML.
    const auto block = [] (const char* children) {
        const auto text = juce::String (R"(<BULTA program="2" version="3">)") + children + "</BULTA>";
        juce::MemoryBlock b;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), b);
        return b;
    };
    struct Case
    {
        const char* what;
        const char* children;
        bool loaded;
    };
    // Only a missing or blank name makes a record unusable; an unreadable value still leaves a
    // loaded preset.
    const std::vector<Case> cases {
        { "no record (an older state)", "", false },
        { "an empty name", R"(<USERPRESET name=" "><PARAM id="wave" value="0.5"/></USERPRESET>)", false },
        { "no name", R"(<USERPRESET><PARAM id="wave" value="0.5"/></USERPRESET>)", false },
        { "bad values: defaults", R"(<USERPRESET name="X"><PARAM id="wave" value="nan"/></USERPRESET>)", true },
    };
    for (const auto& c : cases)
    {
        BultaProcessor p;
        // A preset is already loaded, so the cases expecting none also show that restoring a state
        // clears the previous one.
        p.loadUserPreset (somePreset());
        const auto b = block (c.children);
        p.setStateInformation (b.getData(), (int) b.getSize());
        EXPECT_EQ (p.loadedUserPreset().has_value(), c.loaded) << c.what;
        // The program is restored from the state's root whether or not the record was usable.
        EXPECT_EQ (p.getCurrentProgram(), 2) << c.what;
    }
}
} // namespace
