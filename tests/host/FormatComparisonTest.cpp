// BULTA sounds and saves the same through its VST3 and its LV2 plug-in.
#include "FrozenIdentity.h"
#include "HostedPlugin.h"
#include "Lv2StateText.h"

#include <gtest/gtest.h>

#include <cmath>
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

    // Program 0, the three parameters that programs leave alone at their
    // defaults, a stereo sidechain, and a fresh start at 48 kHz. An LV2 host
    // hands parameter changes to the plug-in with the next block, so two
    // silent blocks deliver them before the last prepare starts the voice
    // afresh.
    static void startFresh (juce::AudioPluginInstance& plugin)
    {
        plugin.setCurrentProgram (bultahost::programIndex (plugin, 0));
        for (const auto position : { 10, 12, 13 })
        {
            auto& p = bultahost::parameter (plugin, position);
            p.setValueNotifyingHost (p.getDefaultValue());
        }

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (plugin.setBusesLayout (layout));

        plugin.prepareToPlay (kRate, kBlockSize);
        juce::AudioBuffer<float> silence (2, kBlockSize);
        for (int block = 0; block < 2; ++block)
        {
            silence.clear();
            juce::MidiBuffer none;
            plugin.processBlock (silence, none);
        }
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
} // namespace
