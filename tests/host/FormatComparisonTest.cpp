// BULTA sounds and saves the same through its VST3 and its LV2 plug-in.
#include "FrozenIdentity.h"
#include "HostedPlugin.h"
#include "Lv2StateText.h"
#include "XInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlockSize = 256;

class BothFormats : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        auto* vst3Plugin = bultahost::load ("VST3", error);
        ASSERT_NE (vst3Plugin, nullptr) << error;
        auto* lv2Plugin = bultahost::load ("LV2", error);
        ASSERT_NE (lv2Plugin, nullptr) << error;
        vst3 = vst3Plugin->instance.get();
        lv2 = lv2Plugin->instance.get();
    }

    // Program 0 and the three parameters that programs leave alone at their
    // defaults, then a fresh start.
    static void startFresh (juce::AudioPluginInstance& plugin)
    {
        plugin.setCurrentProgram (bultahost::programIndex (plugin, 0));
        for (const auto position : { 10, 12, 13 })
        {
            auto& p = bultahost::parameter (plugin, position);
            p.setValueNotifyingHost (p.getDefaultValue());
        }
        restart (plugin);
    }

    // A stereo sidechain and a fresh start at 48 kHz. An LV2 host hands
    // parameter changes to the plug-in with the next block, so two silent
    // blocks deliver them before the last prepare starts the voice afresh.
    static void restart (juce::AudioPluginInstance& plugin)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (plugin.setBusesLayout (layout));

        deliver (plugin);
        // Released first: JUCE's VST3 hosting skips a prepare at the rate
        // and size the plug-in already runs at, and the voice would go on
        // from the silent blocks.
        plugin.releaseResources();
        plugin.prepareToPlay (kRate, kBlockSize);
    }

    static void stop (juce::AudioPluginInstance& plugin)
    {
        plugin.releaseResources();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::disabled());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        plugin.setBusesLayout (layout);
    }

    // About 1.4 s: a bass note, the kick note on top of it, a legato second
    // note, a noise burst on the sidechain, releases and a last note. Returns
    // both output channels, one after the other per block.
    static std::vector<float> renderSequence (juce::AudioPluginInstance& plugin)
    {
        struct Event
        {
            int sample;
            juce::MidiMessage message;
        };
        const Event events[] = {
            { 200, juce::MidiMessage::noteOn (1, 33, (juce::uint8) 100) },
            { 9000, juce::MidiMessage::noteOn (10, 36, (juce::uint8) 127) },
            { 9500, juce::MidiMessage::noteOff (10, 36) },
            { 20000, juce::MidiMessage::noteOn (1, 40, (juce::uint8) 90) },
            { 30000, juce::MidiMessage::noteOff (1, 40) },
            { 32000, juce::MidiMessage::noteOff (1, 33) },
            { 40000, juce::MidiMessage::noteOn (1, 28, (juce::uint8) 110) },
            { 60000, juce::MidiMessage::noteOff (1, 28) },
        };
        constexpr int burstStart = 26000, burstLength = 1200, total = 66000;

        std::vector<float> rendered;
        juce::AudioBuffer<float> buffer (2, kBlockSize);
        juce::Random noise (42);
        for (int start = 0; start < total; start += kBlockSize)
        {
            juce::MidiBuffer midi;
            for (const auto& e : events)
                if (e.sample >= start && e.sample < start + kBlockSize)
                    midi.addEvent (e.message, e.sample - start);

            buffer.clear();
            for (int i = 0; i < kBlockSize; ++i)
            {
                const auto n = start + i - burstStart;
                if (n >= 0 && n < burstLength)
                {
                    const auto s = (noise.nextFloat() * 2.0f - 1.0f) * 0.9f * std::exp (-(float) n / 300.0f);
                    buffer.setSample (0, i, s);
                    buffer.setSample (1, i, s);
                }
            }
            plugin.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                rendered.insert (rendered.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + kBlockSize);
        }
        return rendered;
    }

    // Prepares the plug-in and delivers parameter changes with two silent
    // blocks (an LV2 host sends them with the next block, and learns the
    // plug-in's own changes from its output).
    static void deliver (juce::AudioPluginInstance& plugin)
    {
        plugin.prepareToPlay (kRate, kBlockSize);
        juce::AudioBuffer<float> silence (2, kBlockSize);
        for (int block = 0; block < 2; ++block)
        {
            silence.clear();
            juce::MidiBuffer none;
            plugin.processBlock (silence, none);
        }
    }

    static void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    // Pumps until the condition holds, for at most three seconds.
    static bool waitFor (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 60 && ! condition(); ++i)
            pump (50);
        return condition();
    }

    // Where the plug-ins keep the user's presets (the test points
    // XDG_DATA_HOME at a folder of its own).
    static juce::File presetFolder()
    {
        return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getChildFile ("Ruvalt AUDIO/BULTA/Presets");
    }

    // Saves the plug-in's sound as a user preset from its panel: Ctrl+S, the
    // name typed, Enter; waits for the file.
    static void saveFromPanel (juce::AudioPluginInstance& plugin, const std::string& name)
    {
        const auto file = presetFolder().getChildFile (juce::String (name) + ".bultapreset");
        withEditor (plugin, [&] (juce::Point<int> origin) {
            // The dialog darkens the panel: wait for it before typing.
            const auto panelSum = [origin] { return xinput::screenSum (origin.x + 400, origin.y + 200, 180, 60); };
            const auto before = panelSum();
            xinput::key ("s", true);
            waitFor ([&] { return panelSum() != before; });
            pump (100);
            xinput::type (name);
            xinput::key ("Return");
            waitFor ([&] { return file.existsAsFile(); });
        });
    }

    // Steps the plug-in's panel to another sound with a key; waits until the
    // plug-in's state names the expected preset as loaded.
    static void loadFromPanel (juce::AudioPluginInstance& plugin, const char* key, const juce::String& expected)
    {
        withEditor (plugin, [&] (juce::Point<int>) {
            xinput::key (key);
            waitFor ([&] { return loadedPreset (plugin) == expected; });
        });
    }

    // The plug-in's own state: the BULTA element (a VST3 host keeps the
    // block in base 64 inside its own XML).
    static std::unique_ptr<juce::XmlElement> ownState (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        if (const auto outer = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        {
            const auto* component = outer->getChildByName ("IComponent");
            if (component == nullptr)
                return nullptr;
            const auto block = bultahost::decodeBase64 (component->getAllSubText());
            return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        }
        return bultahost::embeddedXml (state);
    }

    // The user preset the plug-in's state names as loaded.
    static juce::String loadedPreset (juce::AudioPluginInstance& plugin)
    {
        const auto state = ownState (plugin);
        const auto* record = state != nullptr ? state->getChildByName ("USERPRESET") : nullptr;
        return record != nullptr ? record->getStringAttribute ("name") : juce::String();
    }

    // Opens the plug-in's own editor in a window, lets `steps` act on it as
    // a user would (through the X server), and closes it. The editor's
    // panel is 980 x 460; a click on its title gives it the keyboard.
    static void withEditor (juce::AudioPluginInstance& plugin, const std::function<void (juce::Point<int>)>& steps)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->toFront (true);
        pump (300);
        // The click gives the plug-in's own window the keyboard once it is
        // there: wait for the server to say so.
        const auto origin = editor->getScreenPosition();
        const auto hostWindow = xinput::focus();
        for (int tries = 0; tries < 40 && xinput::focus() == hostWindow; ++tries)
        {
            xinput::click (origin.x + 60, origin.y + 30);
            pump (100);
        }
        ASSERT_NE (xinput::focus(), hostWindow) << "the editor never took the keyboard";
        pump (100);
        steps (origin);
        bultahost::closeEditor (editor);
        pump (100);
    }

    // BULTA's own block inside the plug-in's state.
    static juce::MemoryBlock ownBlock (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        if (const auto outer = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
            if (const auto* component = outer->getChildByName ("IComponent"))
                return bultahost::decodeBase64 (component->getAllSubText());
        return bultahost::decodeBase64 (bultahost::embeddedBlockText (state));
    }

    // The plug-in's state with another block of BULTA's in place of its own,
    // as a host of this format would hold it.
    static juce::MemoryBlock stateCarrying (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& block)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        if (const auto outer = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        {
            if (auto* component = outer->getChildByName ("IComponent"))
            {
                component->deleteAllTextElements();
                component->addTextElement (block.toBase64Encoding());
            }
            juce::MemoryBlock changed;
            juce::AudioProcessor::copyXmlToBinary (*outer, changed);
            return changed;
        }
        return bultahost::withEmbeddedBlockText (state, block.toBase64Encoding());
    }

    // A new instance of the format, started afresh and then given the
    // state, renders the sequence. New: the click's noise runs on from hit to
    // hit for the life of an instance, so only instances that start alike
    // render alike. The state comes after the start: JUCE's LV2 hosting
    // makes a new instance of the plug-in at each prepare (and restores the
    // state into it), and the sound's values then glide in anew during the
    // first run, which the VST3 does not do.
    static std::vector<float> renderNew (const juce::String& formatName, const juce::MemoryBlock& state)
    {
        juce::String error;
        const auto another = bultahost::createAnother (formatName, error);
        EXPECT_NE (another, nullptr) << error;
        if (another == nullptr)
            return {};
        restart (*another);
        another->setStateInformation (state.getData(), (int) state.getSize());
        auto rendered = renderSequence (*another);
        stop (*another);
        return rendered;
    }

    static size_t differing (const std::vector<float>& a, const std::vector<float>& b, float* largest = nullptr)
    {
        EXPECT_EQ (a.size(), b.size());
        size_t n = 0;
        for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        {
            n += a[i] != b[i] ? 1 : 0;
            if (largest != nullptr)
                *largest = std::max (*largest, std::abs (a[i] - b[i]));
        }
        return n;
    }

    // The preset `from` saved is what `to` loaded: the same values (by the
    // plug-ins' own states: a VST3 host keeps the values it sent, before the
    // plug-in rounds them to its steps), and in the loading format the
    // loaded sound renders bit for bit as the saving instance's own state.
    void expectSameSound (juce::AudioPluginInstance& from, juce::AudioPluginInstance& to)
    {
        deliver (from);
        deliver (to);
        const auto sFrom = ownState (from), sTo = ownState (to);
        ASSERT_NE (sFrom, nullptr);
        ASSERT_NE (sTo, nullptr);
        for (const auto& p : bultahost::frozen::kParameters)
        {
            const auto* a = sFrom->getChildByAttribute ("id", p.id);
            const auto* b = sTo->getChildByAttribute ("id", p.id);
            ASSERT_TRUE (a != nullptr && b != nullptr) << p.id;
            EXPECT_EQ (a->getStringAttribute ("value"), b->getStringAttribute ("value")) << p.id;
        }

        const auto format = to.getPluginDescription().pluginFormatName;
        juce::MemoryBlock loaded;
        to.getStateInformation (loaded);
        const auto fromLoaded = renderNew (format, loaded);
        const auto fromSaved = renderNew (format, stateCarrying (to, ownBlock (from)));
        double energy = 0.0;
        for (const auto v : fromLoaded)
            energy += (double) v * v;
        EXPECT_GT (energy, 1.0);
        EXPECT_EQ (differing (fromLoaded, fromSaved), 0u) << format;

        // And across the formats: the saving instance's own state in its own
        // format renders the same samples as the loaded preset.
        juce::MemoryBlock saved;
        from.getStateInformation (saved);
        float largest = 0.0f;
        EXPECT_EQ (differing (renderNew (from.getPluginDescription().pluginFormatName, saved), fromLoaded, &largest), 0u)
            << "largest difference " << largest;
    }

    juce::AudioPluginInstance* vst3 = nullptr;
    juce::AudioPluginInstance* lv2 = nullptr;
};

TEST_F (BothFormats, ShowTheSameParametersAtTheSameDefaults)
{
    // Both hosts map a parameter's range linearly onto 0..1, so equal
    // normalised defaults mean equal defaults within equal ranges (the LV2
    // ranges themselves: Lv2DescriptionTest).
    for (int i = 0; i < (int) bultahost::frozen::kParameters.size(); ++i)
    {
        auto& fromVst3 = bultahost::parameter (*vst3, i);
        auto& fromLv2 = bultahost::parameter (*lv2, i);
        EXPECT_EQ (fromLv2.getName (100), fromVst3.getName (100)) << i;
        EXPECT_NEAR (fromLv2.getDefaultValue(), fromVst3.getDefaultValue(), 1.0e-6f) << i;
    }
}

TEST_F (BothFormats, RenderTheSameSamplesFromAKickNoteAndASidechainBurst)
{
    startFresh (*vst3);
    const auto fromVst3 = renderSequence (*vst3);
    stop (*vst3);
    startFresh (*lv2);
    const auto fromLv2 = renderSequence (*lv2);
    stop (*lv2);

    ASSERT_EQ (fromVst3.size(), fromLv2.size());
    double energy = 0.0;
    float largestDifference = 0.0f;
    size_t differing = 0;
    for (size_t i = 0; i < fromVst3.size(); ++i)
    {
        energy += (double) fromVst3[i] * fromVst3[i];
        largestDifference = std::max (largestDifference, std::abs (fromVst3[i] - fromLv2[i]));
        differing += fromVst3[i] != fromLv2[i] ? 1 : 0;
    }
    RecordProperty ("largest_difference", std::to_string (largestDifference));
    RecordProperty ("differing_samples", std::to_string (differing));
    EXPECT_GT (energy, 1.0);
    // The same code runs behind both wrappers on the same blocks: the samples
    // are identical, bit for bit.
    EXPECT_EQ (differing, 0u) << "largest difference " << largestDifference;
}

TEST_F (BothFormats, SaveTheSameStateAndRestoreEachOthers)
{
    for (auto* plugin : { vst3, lv2 })
    {
        plugin->setCurrentProgram (bultahost::programIndex (*plugin, 5));
        bultahost::parameter (*plugin, 7).setValueNotifyingHost (0.625f);
        bultahost::parameter (*plugin, 10).setValueNotifyingHost (40.0f / 127.0f);
        // Deliver the changes (an LV2 host sends them with the next block).
        plugin->prepareToPlay (kRate, kBlockSize);
        juce::AudioBuffer<float> silence (2, kBlockSize);
        silence.clear();
        juce::MidiBuffer none;
        plugin->processBlock (silence, none);
        plugin->releaseResources();
    }

    // A VST3 host stores the component's block in base 64 inside its own XML.
    juce::MemoryBlock vst3State;
    vst3->getStateInformation (vst3State);
    const auto vst3Xml = juce::AudioProcessor::getXmlFromBinary (vst3State.getData(), (int) vst3State.getSize());
    ASSERT_NE (vst3Xml, nullptr);
    auto* component = vst3Xml->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    const auto vst3Block = bultahost::decodeBase64 (component->getAllSubText());
    const auto vst3Bulta = juce::AudioProcessor::getXmlFromBinary (vst3Block.getData(), (int) vst3Block.getSize());
    ASSERT_NE (vst3Bulta, nullptr);

    juce::MemoryBlock lv2State;
    lv2->getStateInformation (lv2State);
    const auto lv2Bulta = bultahost::embeddedXml (lv2State);
    ASSERT_NE (lv2Bulta, nullptr) << lv2State.toString();

    EXPECT_EQ (lv2Bulta->toString(), vst3Bulta->toString());
    EXPECT_EQ (lv2Bulta->getTagName(), "BULTA");
    EXPECT_EQ (lv2Bulta->getIntAttribute ("program", -1), 5);
    EXPECT_EQ (lv2Bulta->getNumChildElements(), (int) bultahost::frozen::kParameters.size());

    // The VST3's block restores in the LV2 plug-in: change it, then restore
    // an LV2 state that carries the VST3's block.
    lv2->setCurrentProgram (bultahost::programIndex (*lv2, 2));
    const auto carried = bultahost::withEmbeddedBlockText (lv2State, vst3Block.toBase64Encoding());
    lv2->setStateInformation (carried.getData(), (int) carried.getSize());
    juce::MemoryBlock restored;
    lv2->getStateInformation (restored);
    const auto restoredXml = bultahost::embeddedXml (restored);
    ASSERT_NE (restoredXml, nullptr);
    EXPECT_EQ (restoredXml->toString(), vst3Bulta->toString());

    for (auto* plugin : { vst3, lv2 })
        plugin->setCurrentProgram (bultahost::programIndex (*plugin, 0));
}

// A user's own preset goes from one format to the other through the
// plug-ins' panels alone: the VST3's panel saves it (Ctrl+S, a typed name,
// Enter), the LV2's loads it (Page Up steps from the first factory program
// around to the last sound of the list), and back. Both instances then hold
// the same values and render the same samples.
TEST_F (BothFormats, APresetSavedInOnePanelLoadsInTheOtherAndSoundsTheSame)
{
    if (! xinput::available())
        GTEST_SKIP() << "no X display with the XTEST extension";

    const auto data = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("bulta-presets-" + juce::Uuid().toString());
    const auto* before = std::getenv ("XDG_DATA_HOME");
    const std::string oldData = before != nullptr ? before : "";
    setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
    const auto folder = presetFolder();

    startFresh (*vst3);
    startFresh (*lv2);

    // A sound of its own in the VST3: every sound parameter moved (not Kick
    // Note, Tight or Duck på, which stay with each instance).
    juce::Random random (11);
    for (const auto position : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 14 })
        bultahost::parameter (*vst3, position).setValueNotifyingHost (random.nextFloat());
    deliver (*vst3);

    saveFromPanel (*vst3, "A fran VST3");
    const auto saved = folder.getChildFile ("A fran VST3.bultapreset");
    ASSERT_TRUE (saved.existsAsFile()) << "the typed name did not reach the VST3's panel";
    EXPECT_TRUE (saved.loadFileAsString().contains ("name=\"A fran VST3\""));
    loadFromPanel (*lv2, "Page_Up", "A fran VST3");
    ASSERT_EQ (loadedPreset (*lv2), "A fran VST3");
    expectSameSound (*vst3, *lv2);

    // And back: the LV2's sound changes, its panel saves it, the VST3's
    // panel steps on from the first preset to the second.
    for (const auto position : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 14 })
        bultahost::parameter (*lv2, position).setValueNotifyingHost (random.nextFloat());
    deliver (*lv2);
    saveFromPanel (*lv2, "B fran LV2");
    ASSERT_TRUE (folder.getChildFile ("B fran LV2.bultapreset").existsAsFile()) << "the typed name did not reach the LV2's panel";
    loadFromPanel (*vst3, "Page_Down", "B fran LV2");
    ASSERT_EQ (loadedPreset (*vst3), "B fran LV2");
    expectSameSound (*vst3, *lv2);

    for (auto* plugin : { vst3, lv2 })
    {
        stop (*plugin);
        plugin->setCurrentProgram (bultahost::programIndex (*plugin, 0));
    }
    oldData.empty() ? unsetenv ("XDG_DATA_HOME") : setenv ("XDG_DATA_HOME", oldData.c_str(), 1);
    data.deleteRecursively();
}
} // namespace
