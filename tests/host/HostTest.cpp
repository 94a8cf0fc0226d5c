// What a VST3 host sees when it loads the built bundle: identity, buses,
// parameters, programs, state, and audio that stays sane.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstcomponent.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// The plug-in is loaded once per test executable, as a host keeps a module.
class HostedBulta : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, BULTA_VST3_BUNDLE);
        ASSERT_EQ (found.size(), 1) << "bundle: " << BULTA_VST3_BUNDLE;
        description = std::make_unique<juce::PluginDescription> (*found[0]);

        juce::String error;
        instance = format.createInstanceFromDescription (*description, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    static void TearDownTestSuite()
    {
        instance.reset();
        description.reset();
    }

    static juce::AudioProcessorParameter& parameter (int index) { return *instance->getParameters()[index]; }

    // Renders blocks with a note pattern, sidechain noise and random
    // automation of the fifteen parameters, as a host's audio thread would.
    static void renderBlocks (int count, int blockSize, juce::Random& random, bool automate)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int block = 0; block < count; ++block)
        {
            juce::MidiBuffer midi;
            if (block % 7 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 30 + random.nextInt (40), (juce::uint8) 100),
                               random.nextInt (blockSize));
            if (block % 7 == 5)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            if (automate)
                parameter (random.nextInt (15)).setValueNotifyingHost (random.nextFloat());
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (0, i, random.nextFloat() * 2.0f - 1.0f);
            instance->processBlock (buffer, midi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto s = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (s) && std::abs (s) <= 1.0f);
                }
        }
    }

    static std::unique_ptr<juce::PluginDescription> description;
    static std::unique_ptr<juce::AudioPluginInstance> instance;
};

std::unique_ptr<juce::PluginDescription> HostedBulta::description;
std::unique_ptr<juce::AudioPluginInstance> HostedBulta::instance;

TEST_F (HostedBulta, ShowsItsIdentity)
{
    EXPECT_EQ (description->name, "BULTA");
    EXPECT_EQ (description->manufacturerName, "Ruvalt AUDIO");
    EXPECT_EQ (description->version, "1.1.0");
    EXPECT_EQ (description->category, "Instrument|Synth");
    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_TRUE (description->isInstrument);
    EXPECT_EQ (instance->getName(), "BULTA");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
}

TEST_F (HostedBulta, OffersAStereoOutputAndAnAuxiliarySidechain)
{
    ASSERT_EQ (instance->getBusCount (false), 1);
    ASSERT_EQ (instance->getBusCount (true), 1);
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Sidechain");

    auto* component = static_cast<Steinberg::Vst::IComponent*> (instance->getPlatformSpecificData());
    ASSERT_NE (component, nullptr);
    Steinberg::Vst::BusInfo info {};
    ASSERT_EQ (component->getBusInfo (Steinberg::Vst::kAudio, Steinberg::Vst::kInput, 0, info), Steinberg::kResultOk);
    EXPECT_EQ (info.busType, Steinberg::Vst::kAux);
    EXPECT_EQ (info.flags & Steinberg::Vst::BusInfo::kDefaultActive, 0u);
    ASSERT_EQ (component->getBusInfo (Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, 0, info), Steinberg::kResultOk);
    EXPECT_EQ (info.busType, Steinberg::Vst::kMain);
    EXPECT_EQ (info.channelCount, 2);
}

TEST_F (HostedBulta, ListsTheFifteenParametersWithTheirTexts)
{
    struct Expected
    {
        const char* name; // UTF-8
        const char* defaultText;
    };
    const Expected expected[] = {
        { "Octave", "-1" },   { "Wave", "0 %" },   { "Fläsk", "15 %" },    { "Decay", "159 ms" },
        { "Material", "Trä" }, { "Click", "50 %" }, { "Snap", "35 %" },     { "Cutoff", "30 %" },
        { "Q-Bite", "20 %" }, { "Duck", "70 %" },  { "Kick Note", "C1" },  { "Stress", "0 %" },
        { "Tight", "50 %" },  { "Duck på", "DUCK: VARJE TAKTSLAG + KICK" }, { "Output", "0.0" },
    };

    instance->setCurrentProgram (0);
    ASSERT_GE (instance->getParameters().size(), 15);
    for (int i = 0; i < 15; ++i)
    {
        auto& p = parameter (i);
        EXPECT_EQ (p.getName (100), juce::String::fromUTF8 (expected[i].name)) << i;
        EXPECT_EQ (p.getText (p.getDefaultValue(), 100), juce::String::fromUTF8 (expected[i].defaultText)) << i;
        EXPECT_TRUE (p.isAutomatable()) << i;
    }
    EXPECT_EQ (parameter (14).getLabel(), "dB");
    EXPECT_EQ (parameter (10).getText (parameter (10).getValueForText ("C3"), 100), "C3");
}

TEST_F (HostedBulta, ListsAndSelectsTheFactoryPrograms)
{
    const char* names[] = { "Träkällare 45", "Klibbig Studs", "Djuptryck 32", "Rökig Bubbla",
                            "Torr Puls",     "Gummigolv",     "Nattskift",    "Rostig Drone" };
    ASSERT_EQ (instance->getNumPrograms(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (instance->getProgramName (i), juce::String::fromUTF8 (names[i])) << i;

    instance->setCurrentProgram (2);
    EXPECT_EQ (instance->getCurrentProgram(), 2);
    EXPECT_EQ (parameter (0).getCurrentValueAsText(), "-2");
    EXPECT_EQ (parameter (4).getCurrentValueAsText(), "Luft");
    instance->setCurrentProgram (0);
}

TEST_F (HostedBulta, RestoresItsSavedState)
{
    instance->setCurrentProgram (7);
    parameter (7).setValueNotifyingHost (0.625f);
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);

    instance->setCurrentProgram (1);
    parameter (7).setValueNotifyingHost (0.1f);
    instance->setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_FLOAT_EQ (parameter (7).getValue(), 0.625f);
    EXPECT_EQ (parameter (14).getCurrentValueAsText(), "-2.0");
    EXPECT_EQ (instance->getCurrentProgram(), 7);

    juce::MemoryBlock again;
    instance->getStateInformation (again);
    EXPECT_EQ (again, saved);
    instance->setCurrentProgram (0);
}

TEST_F (HostedBulta, RendersFiniteBoundedAudioFromMidi)
{
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    double energy = 0.0;
    for (int block = 0; block < 40; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100), 10);
        if (block == 30)
            midi.addEvent (juce::MidiMessage::noteOff (1, 45), 0);
        buffer.clear();
        instance->processBlock (buffer, midi);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto s = buffer.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (s));
                ASSERT_LE (std::abs (s), 1.0f);
                energy += (double) s * s;
            }
    }
    instance->releaseResources();
    EXPECT_GT (energy, 0.0);
}
TEST_F (HostedBulta, SurvivesRatesBlockSizesAndAutomation)
{
    juce::Random random (7);
    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto blockSize : { 1, 17, 64, 512, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (blockSize));
            instance->prepareToPlay (rate, blockSize);
            renderBlocks (12, blockSize, random, true);
            instance->releaseResources();
        }
    instance->setCurrentProgram (0);
}

TEST_F (HostedBulta, IgnoresGarbageStatesAndSurvivesRandomParameterValues)
{
    juce::MemoryBlock before;
    instance->getStateInformation (before);

    juce::Random random (11);
    for (int i = 0; i < 50; ++i)
    {
        juce::MemoryBlock garbage ((size_t) random.nextInt (4000));
        random.fillBitsRandomly (garbage.getData(), garbage.getSize());
        instance->setStateInformation (garbage.getData(), (int) garbage.getSize());
    }
    juce::MemoryBlock after;
    instance->getStateInformation (after);
    EXPECT_EQ (after, before);

    for (auto* p : instance->getParameters())
        for (auto v : { 0.0f, 1.0f, 0.5f, random.nextFloat() })
        {
            p->setValue (v);
            EXPECT_TRUE (std::isfinite (p->getValue()));
            EXPECT_FALSE (p->getText (p->getValue(), 100).isEmpty());
        }
    instance->setStateInformation (before.getData(), (int) before.getSize());
}

TEST_F (HostedBulta, EditorOpensAndClosesWhileAudioRunsAndParametersMove)
{
    ASSERT_TRUE (instance->hasEditor());
    instance->prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::thread audio ([&]
                       {
                           juce::Random random (3);
                           while (running)
                               renderBlocks (1, 256, random, false);
                       });

    juce::Random random (5);
    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 980);
        EXPECT_EQ (editor->getHeight(), 460);
        editor->addToDesktop (0);
        editor->setVisible (true);

        for (int step = 0; step < 10; ++step)
        {
            parameter (random.nextInt (15)).setValueNotifyingHost (random.nextFloat());
            instance->setCurrentProgram (random.nextInt (8));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
        }
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    running = false;
    audio.join();
    instance->releaseResources();
    instance->setCurrentProgram (0);
}
} // namespace
