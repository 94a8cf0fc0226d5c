// Saved states that earlier builds wrote (tests/data/states): the VST3 and the
// LV2 plug-in each restore the states of their own format to the recorded
// values and program, through JUCE's hosting, as a DAW reopening a project
// does. The processor test (tests/processor/GoldenStateTest.cpp) describes
// the files and checks the sound; it writes sounds.csv first when recording.
//
// Recording anew: with BULTA_WRITE_GOLDEN_STATES set to the folder the
// processor test wrote, this test makes each sound of its sounds.csv in both
// plug-ins (the program selected, then the fifteen values set) and writes
// NAME.vst3.bin and NAME.lv2.ttl there instead of comparing.
#include "FrozenIdentity.h"
#include "HostedPlugin.h"
#include "OwnStateBlock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using bultahost::frozen::kParameters;

struct Sound
{
    std::string name;
    int program = -1;
    std::vector<float> values; // plain, in host order
};

const char* writeFolder()
{
    const auto* folder = std::getenv ("BULTA_WRITE_GOLDEN_STATES");
    return folder != nullptr && *folder != 0 ? folder : nullptr;
}

juce::File dataFolder()
{
    if (const auto* folder = writeFolder())
        return juce::File (juce::String::fromUTF8 (folder));
    return juce::File (__FILE__).getParentDirectory().getSiblingFile ("data").getChildFile ("states");
}

// sounds.csv: name,program,<fifteen plain values in host order>.
std::vector<Sound> readSounds()
{
    std::vector<Sound> sounds;
    std::ifstream in (dataFolder().getChildFile ("sounds.csv").getFullPathName().toStdString());
    std::string line;
    while (std::getline (in, line))
    {
        if (line.empty() || line[0] == '#' || line.rfind ("name,", 0) == 0)
            continue;
        std::istringstream fields (line);
        Sound s;
        std::string field;
        std::getline (fields, s.name, ',');
        std::getline (fields, field, ',');
        s.program = std::stoi (field);
        while (std::getline (fields, field, ','))
            s.values.push_back (std::strtof (field.c_str(), nullptr));
        sounds.push_back (s);
    }
    return sounds;
}

class GoldenStatesHosted : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        juce::String error;
        auto* loaded = bultahost::load (GetParam(), error);
        ASSERT_NE (loaded, nullptr) << error;
        plugin = loaded->instance.get();
        sounds = readSounds();
        ASSERT_FALSE (sounds.empty()) << "no sounds in " << dataFolder().getFullPathName();
        plugin->prepareToPlay (48000.0, 256);
        plugin->getStateInformation (before);
    }

    void TearDown() override
    {
        if (plugin == nullptr)
            return;
        plugin->setStateInformation (before.getData(), (int) before.getSize());
        settle();
        plugin->releaseResources();
    }

    juce::String format() const { return GetParam(); }
    juce::File file (const Sound& s) const { return dataFolder().getChildFile (s.name + (format() == "VST3" ? ".vst3.bin" : ".lv2.ttl")); }

    // An LV2 host learns of values changed inside the plug-in (a program, a
    // restored state) with the next block; a VST3 host at once.
    void settle() const
    {
        juce::AudioBuffer<float> silence (2, 256);
        silence.clear();
        juce::MidiBuffer none;
        plugin->processBlock (silence, none);
    }

    void select (int program, const std::vector<float>& values) const
    {
        plugin->setCurrentProgram (bultahost::programIndex (*plugin, program));
        settle();
        for (size_t i = 0; i < kParameters.size(); ++i)
            bultahost::parameter (*plugin, (int) i).setValueNotifyingHost ((float) normalised (kParameters[i], values[i]));
        settle();
    }

    // The program index inside the block the plug-in saves now.
    int savedProgram() const
    {
        const auto xml = bultahost::ownStateXml (format(), *plugin);
        return xml != nullptr ? xml->getIntAttribute ("program", -1) : -1;
    }

    juce::AudioPluginInstance* plugin = nullptr;
    std::vector<Sound> sounds;
    juce::MemoryBlock before;
};

INSTANTIATE_TEST_SUITE_P (Formats, GoldenStatesHosted, ::testing::Values ("VST3", "LV2"),
                          [] (const auto& format) { return std::string (format.param); });

TEST_P (GoldenStatesHosted, RestoreTheirOwnFormatToTheRecordedValues)
{
    for (const auto& sound : sounds)
    {
        SCOPED_TRACE (sound.name);
        ASSERT_EQ (sound.values.size(), kParameters.size());

        if (writeFolder() != nullptr)
        {
            select (sound.program, sound.values);
            juce::MemoryBlock state;
            plugin->getStateInformation (state);
            // The plug-in's block must be the one the processor saved.
            const auto processorBlock = dataFolder().getChildFile (sound.name + ".processor.bin");
            juce::MemoryBlock expected;
            ASSERT_TRUE (processorBlock.loadFileAsData (expected));
            ASSERT_EQ (bultahost::ownStateBlock (format(), state), expected);
            ASSERT_TRUE (file (sound).replaceWithData (state.getData(), state.getSize()));
            continue;
        }

        // Somewhere else first: another program, the setup moved.
        auto elsewhere = sound.values;
        elsewhere[10] = elsewhere[10] < 64 ? 100.0f : 10.0f;
        elsewhere[12] = 1.0f - elsewhere[12];
        elsewhere[13] = 1.0f - elsewhere[13];
        select ((sound.program + 3) % 8, elsewhere);

        juce::MemoryBlock saved;
        ASSERT_TRUE (file (sound).loadFileAsData (saved)) << file (sound).getFullPathName();
        plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        settle();

        for (size_t i = 0; i < kParameters.size(); ++i)
            EXPECT_NEAR (bultahost::parameter (*plugin, (int) i).getValue(), normalised (kParameters[i], sound.values[i]), 1.0e-6)
                << kParameters[i].id;
        // An LV2 host keeps its own program index; the plug-in's travels in its block.
        if (format() == "VST3")
            EXPECT_EQ (plugin->getCurrentProgram(), bultahost::programIndex (*plugin, sound.program));
        EXPECT_EQ (savedProgram(), sound.program);
    }
}
} // namespace
