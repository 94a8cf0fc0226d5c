// What a host sees when it loads the built bundle, as a VST3 and as an LV2
// plug-in: identity, buses, parameters, programs, state, and audio that stays
// sane. Every test runs once per format.
#include "FrozenIdentity.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstcomponent.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// BULTA's own parameters; hosts may add more.
constexpr int kParameterCount = (int) bultahost::frozen::kParameters.size();

// The fixture every test here runs on, once for each format name. SetUp borrows the loaded
// plug-in, and the helpers turn BULTA's own positions into the host's indices, so the tests can
// use frozen table positions in both formats. There is no TearDown: a test that prepares the
// instance or moves its values has to tidy up itself.
class HostedBulta : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        juce::String error;
        auto* plugin = bultahost::load (GetParam(), error);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use both
        // pointers without checking them.
        ASSERT_NE (plugin, nullptr) << error;
        description = &plugin->description;
        instance = plugin->instance.get();
    }

    bool isVst3() const { return juce::String (GetParam()) == "VST3"; }

    // BULTA's parameter at position 0..14 and the host's index of its
    // program at position 0..7 (hosts may order both their own way).
    juce::AudioProcessorParameter& parameter (int position) const { return bultahost::parameter (*instance, position); }
    int program (int position) const { return bultahost::programIndex (*instance, position); }

    // An LV2 host learns of values that changed inside the plug-in (a program,
    // a restored state) from the messages the plug-in sends while it
    // processes: one silent block brings them. A VST3 host knows at once.
    void settle() const
    {
        // Callers must have called prepareToPlay with at least 64 samples before this; the tests
        // that settle prepare 512.
        juce::AudioBuffer<float> silence (2, 64);
        // A new AudioBuffer holds uninitialised samples, which would otherwise go into the
        // sidechain input as noise.
        silence.clear();
        juce::MidiBuffer none;
        instance->processBlock (silence, none);
    }

    // Renders blocks with a note pattern, sidechain noise and random
    // automation of the fifteen parameters, as a host's audio thread would.
    void renderBlocks (int count, int blockSize, juce::Random& random, bool automate) const
    {
        // One buffer serves both ways: it carries the sidechain in and the rendered output back,
        // so the input has to be written anew for each block.
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int block = 0; block < count; ++block)
        {
            // The pattern follows the block index within this call. With count 12, notes start in
            // blocks 0 and 7 and all stop in block 5; with count 1 only block 0 runs, so each call
            // sends a note-on and never a note-off.
            juce::MidiBuffer midi;
            // Notes run from 30 to 69, at an offset of 0 to blockSize - 1, so the event lies
            // inside the block even when that is one sample long.
            if (block % 7 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 30 + random.nextInt (40), (juce::uint8) 100),
                               random.nextInt (blockSize));
            if (block % 7 == 5)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            if (automate)
                parameter (random.nextInt (kParameterCount)).setValueNotifyingHost (random.nextFloat());
            // Fresh noise from -1 up to just below 1 goes to the left channel only; the right one
            // still holds the previous block's output.
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (0, i, random.nextFloat() * 2.0f - 1.0f);
            instance->processBlock (buffer, midi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto s = buffer.getSample (ch, i);
                    // ASSERT_TRUE needs a function returning void and leaves only this one: the
                    // caller carries on with its next step after a failure. Exactly 1.0 still
                    // passes.
                    ASSERT_TRUE (std::isfinite (s) && std::abs (s) <= 1.0f);
                }
        }
    }

    // Both pointers refer into the object that load returned; the fixture does not delete them.
    const juce::PluginDescription* description = nullptr;
    juce::AudioPluginInstance* instance = nullptr;
};

// The format name becomes the end of each test's name, so a failure or a test filter can be tied
// to VST3 or LV2 alone.
INSTANTIATE_TEST_SUITE_P (Formats, HostedBulta, ::testing::Values ("VST3", "LV2"),
                          [] (const auto& info) { return std::string (info.param); });

TEST_P (HostedBulta, ShowsItsIdentity)
{
    EXPECT_EQ (description->name, "BULTA");
    EXPECT_EQ (description->manufacturerName, "Ruvalt AUDIO");
    EXPECT_EQ (description->pluginFormatName, GetParam());
    EXPECT_TRUE (description->isInstrument);
    if (isVst3())
    {
        EXPECT_EQ (description->version, "1.4.0");
        EXPECT_EQ (description->category, "Instrument|Synth");
    }
    else
    {
        // An LV2 plug-in is known by its URI; its version and class are
        // checked in the description itself (Lv2DescriptionTest).
        EXPECT_EQ (description->fileOrIdentifier, BULTA_LV2_URI);
        EXPECT_EQ (description->category, "Instrument Plugin");
    }
    EXPECT_EQ (instance->getName(), "BULTA");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
}

TEST_P (HostedBulta, OffersAStereoOutputAndAnAuxiliarySidechain)
{
    ASSERT_EQ (instance->getBusCount (false), 1);
    ASSERT_EQ (instance->getBusCount (true), 1);
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Sidechain");
    EXPECT_FALSE (instance->getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (instance->getBus (false, 0)->isEnabledByDefault());
    EXPECT_EQ (instance->getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    if (! isVst3())
        return; // the LV2 ports' side-chain property: Lv2DescriptionTest

    // Receives the SDK's component interface from JUCE's hosting. The pointer stays null if the
    // VST3 callback is not called, which the assertion below catches before anything uses it.
    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            component = client.getIComponentPtr();
        }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    // The visitor is called before getExtensions returns, so the pointer can be read straight
    // away. It is borrowed, with no reference added.
    instance->getExtensions (visitor);
    auto* component = visitor.component;
    ASSERT_NE (component, nullptr);
    Steinberg::Vst::BusInfo info {};
    ASSERT_EQ (component->getBusInfo (Steinberg::Vst::kAudio, Steinberg::Vst::kInput, 0, info), Steinberg::kResultOk);
    EXPECT_EQ (info.busType, Steinberg::Vst::kAux);
    // With the default-active flag clear, a host leaves the sidechain off until it is asked for,
    // which matches isEnabledByDefault above.
    EXPECT_EQ (info.flags & Steinberg::Vst::BusInfo::kDefaultActive, 0u);
    ASSERT_EQ (component->getBusInfo (Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, 0, info), Steinberg::kResultOk);
    EXPECT_EQ (info.busType, Steinberg::Vst::kMain);
    EXPECT_EQ (info.channelCount, 2);
}

TEST_P (HostedBulta, ListsTheFifteenParametersWithTheirTexts)
{
    struct Expected
    {
        const char* name; // UTF-8
        const char* defaultText;
    };
    // Rows stand in the order of kParameters, because the loop below uses one index for both the
    // row and the parameter position.
    const Expected expected[] = {
        { "Octave", "-1" },
        { "Wave", "0 %" },
        { "Fläsk", "15 %" },
        { "Decay", "159 ms" },
        { "Material", "Trä" },
        { "Click", "50 %" },
        { "Snap", "35 %" },
        { "Cutoff", "30 %" },
        { "Q-Bite", "20 %" },
        { "Duck", "70 %" },
        { "Kick Note", "C1" },
        { "Stress", "0 %" },
        { "Tight", "50 %" },
        { "Duck på", "DUCK: VARJE TAKTSLAG + KICK" },
        { "Output", "0.0" },
    };
    // A parameter added to the frozen table stops the build here until it has its row of texts.
    static_assert (std::size (expected) == kParameterCount);

    // LV2 carries value texts only for choices (as scale points): the duck
    // source. The other parameters reach an LV2 host as plain numbers.
    const auto hasText = [this] (int index) { return isVst3() || index == 13; };

    instance->setCurrentProgram (program (0));
    // Hosts add parameters of their own (bypass; VST3 MIDI controllers).
    ASSERT_GE (instance->getParameters().size(), kParameterCount);
    for (int i = 0; i < kParameterCount; ++i)
    {
        auto& p = parameter (i);
        EXPECT_EQ (p.getName (100), juce::String::fromUTF8 (expected[i].name)) << i;
        // The text is made from the normalised default, not the current value. Octave's default of
        // -1 in -2 .. 0 is 0.5 and must read "-1"; Output's 0 in -24 .. 6 is 0.8 and must read
        // "0.0".
        if (hasText (i))
            EXPECT_EQ (p.getText (p.getDefaultValue(), 100), juce::String::fromUTF8 (expected[i].defaultText)) << i;
        EXPECT_TRUE (p.isAutomatable()) << i;
    }
    if (isVst3())
    {
        EXPECT_EQ (parameter (14).getLabel(), "dB");
        // Text to value and back. The default note 36 reads "C1" above, so "C3" is two octaves up
        // at 60, or 60/127 normalised.
        EXPECT_EQ (parameter (10).getText (parameter (10).getValueForText ("C3"), 100), "C3");
    }
}

TEST_P (HostedBulta, ListsAndSelectsTheFactoryPrograms)
{
    const char* names[] = { "Träkällare 45", "Klibbig Studs", "Djuptryck 32", "Rökig Bubbla",
                            "Torr Puls", "Gummigolv", "Nattskift", "Rostig Drone" };
    ASSERT_EQ (instance->getNumPrograms(), 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_GE (program (i), 0) << names[i];
        // A VST3 host lists them in BULTA's order; an LV2 host in its own.
        if (isVst3())
            EXPECT_EQ (instance->getProgramName (i), juce::String::fromUTF8 (names[i])) << i;
    }

    // settle() processes a block, so the instance has to be prepared before the first program
    // change.
    instance->prepareToPlay (48000.0, 512);
    instance->setCurrentProgram (program (2));
    settle();
    EXPECT_EQ (instance->getCurrentProgram(), program (2));
    // Exact comparison works because both values lie at the ends of their ranges: octave gives (-2
    // + 2) / 2 = 0, and material is at its maximum.
    EXPECT_EQ (parameter (0).getValue(), 0.0f); // octave -2
    EXPECT_EQ (parameter (4).getValue(), 1.0f); // material "Luft"
    if (isVst3())
    {
        EXPECT_EQ (parameter (0).getCurrentValueAsText(), "-2");
        EXPECT_EQ (parameter (4).getCurrentValueAsText(), "Luft");
    }
    instance->setCurrentProgram (program (0));
    instance->releaseResources();
}

TEST_P (HostedBulta, RestoresItsSavedState)
{
    instance->prepareToPlay (48000.0, 512);
    instance->setCurrentProgram (program (7));
    settle();
    // An edit on top of the program, so the state has to carry the live value and not just a
    // program number. 0.625 is exact in binary. The settle before it lets the program's own values
    // reach an LV2 host first, so they cannot arrive after the edit.
    parameter (7).setValueNotifyingHost (0.625f);
    settle();
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);

    // Moves both the program and the edited parameter away; otherwise a restore that did nothing
    // would pass.
    instance->setCurrentProgram (program (1));
    parameter (7).setValueNotifyingHost (0.1f);
    settle();
    instance->setStateInformation (saved.getData(), (int) saved.getSize());
    settle();

    EXPECT_FLOAT_EQ (parameter (7).getValue(), 0.625f);
    // This parameter was not edited, so its value comes from program 7: (-2 + 24) / (6 + 24) =
    // 22/30.
    EXPECT_FLOAT_EQ (parameter (14).getValue(), 22.0f / 30.0f); // -2 dB in -24 .. 6
    // An LV2 host keeps the program index itself; the plug-in's own index
    // travels inside the state (Lv2StateTest).
    if (isVst3())
        EXPECT_EQ (instance->getCurrentProgram(), program (7));

    juce::MemoryBlock again;
    instance->getStateInformation (again);
    // Saving, restoring and saving again must give the same bytes, so a saved state may not
    // contain anything that differs from one save to the next.
    EXPECT_EQ (again, saved);
    instance->setCurrentProgram (program (0));
}

TEST_P (HostedBulta, RendersFiniteBoundedAudioFromMidi)
{
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    double energy = 0.0;
    // Forty blocks of 512 samples are about 427 ms at 48 kHz. The note is released at block 30,
    // after 320 ms, so the last ten blocks cover the release.
    for (int block = 0; block < 40; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100), 10);
        if (block == 30)
            midi.addEvent (juce::MidiMessage::noteOff (1, 45), 0);
        // The buffer still holds the last output, which would otherwise be fed back in as
        // sidechain signal.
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
    // Silence would pass the finite and range checks, so the summed energy must show that the note
    // sounded.
    EXPECT_GT (energy, 0.0);
}
TEST_P (HostedBulta, SurvivesRatesBlockSizesAndAutomation)
{
    // A fixed seed repeats the same notes, noise and automation on each run. The generator runs on
    // through all twenty combinations, so each gets different values.
    juce::Random random (7);
    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto blockSize : { 1, 17, 64, 512, 4096 })
        {
            // The assertions inside renderBlocks know neither rate nor block size; the trace adds
            // them to the failure message.
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (blockSize));
            instance->prepareToPlay (rate, blockSize);
            renderBlocks (12, blockSize, random, true);
            instance->releaseResources();
        }
    instance->setCurrentProgram (program (0));
}

TEST_P (HostedBulta, IgnoresGarbageStatesAndSurvivesRandomParameterValues)
{
    juce::MemoryBlock before;
    instance->getStateInformation (before);

    juce::Random random (11);
    for (int i = 0; i < 50; ++i)
    {
        // Sizes run from 0 to 3999 bytes, so an empty state can be among them.
        juce::MemoryBlock garbage ((size_t) random.nextInt (4000));
        random.fillBitsRandomly (garbage.getData(), garbage.getSize());
        instance->setStateInformation (garbage.getData(), (int) garbage.getSize());
    }
    juce::MemoryBlock after;
    instance->getStateInformation (after);
    // Comparing whole saved states shows that none of the fifty blocks changed anything that is
    // saved, the program included.
    EXPECT_EQ (after, before);

    // Goes through the host's full list, including parameters added beyond BULTA's fifteen.
    for (auto* p : instance->getParameters())
        for (auto v : { 0.0f, 1.0f, 0.5f, random.nextFloat() })
        {
            p->setValue (v);
            // Asks only for a finite value, not the one just set, as a stepped parameter such as
            // the duck source has no middle position for 0.5.
            EXPECT_TRUE (std::isfinite (p->getValue()));
            EXPECT_FALSE (p->getText (p->getValue(), 100).isEmpty());
        }
    // The loop leaves each parameter at a random value; the snapshot taken at the start undoes
    // that.
    instance->setStateInformation (before.getData(), (int) before.getSize());
}

TEST_P (HostedBulta, EditorOpensAndClosesWhileAudioRunsAndParametersMove)
{
    ASSERT_TRUE (instance->hasEditor());
    instance->prepareToPlay (48000.0, 256);

    // Atomic because this thread writes it while the audio thread reads it.
    std::atomic<bool> running { true };
    // The audio thread has its own generator, since juce::Random is not meant to be shared between
    // threads, and leaves automation to the loop below. Rendering one block per call means the
    // flag is read again after each block.
    std::thread audio ([&] {
        juce::Random random (3);
        while (running)
            renderBlocks (1, 256, random, false);
    });

    juce::Random random (5);
    for (int round = 0; round < 3; ++round)
    {
        // The caller owns the editor. createEditorIfNeeded hands back an editor that is still
        // open, so each round must close its own before the next can get a new one.
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 980);
        EXPECT_EQ (editor->getHeight(), 460);
        editor->addToDesktop (0);
        editor->setVisible (true);

        for (int step = 0; step < 10; ++step)
        {
            parameter (random.nextInt (kParameterCount)).setValueNotifyingHost (random.nextFloat());
            // A raw host index is enough here, since any of the eight programs will do.
            instance->setCurrentProgram (random.nextInt (8));
            // The test runs on the message thread, so the editor handles its repaints and timers
            // only while this loop runs: ten steps of 40 ms each round.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
        }
        bultahost::closeEditor (editor);
        // Lets messages still queued after closing be delivered before the next editor opens.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    // The order matters: stop the loop, wait for its last block, and only then release the
    // resources that processBlock uses.
    running = false;
    audio.join();
    instance->releaseResources();
    instance->setCurrentProgram (program (0));
}
} // namespace
