// The quality setting: what the voice renders with under each choice while
// the host plays in real time or renders offline, when a change reaches it,
// and how the setting tells the host it changed.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{
using bulta::Quality;
using bulta::QualityChoice;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

juce::MidiMessage on (int note)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100);
}

juce::MidiMessage off (int note)
{
    return juce::MidiMessage::noteOff (1, note);
}

// One block, with the events at its first sample in their order.
void play (BultaProcessor& p, std::initializer_list<juce::MidiMessage> events = {})
{
    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), kBlock);
    buffer.clear();
    juce::MidiBuffer midi;
    for (const auto& e : events)
        midi.addEvent (e, 0);
    p.processBlock (buffer, midi);
}

struct ChoiceCase
{
    QualityChoice choice;
    bool offline;
    Quality expected;
};

TEST (QualityChoice, EachChoiceRendersItsQualityInRealTimeAndOffline)
{
    const ChoiceCase cases[] {
        { QualityChoice::normal, false, Quality::normal },
        { QualityChoice::normal, true, Quality::normal },
        { QualityChoice::hq, false, Quality::high },
        { QualityChoice::hq, true, Quality::high },
        { QualityChoice::hqWhenRendering, false, Quality::normal },
        { QualityChoice::hqWhenRendering, true, Quality::high },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "choice " << (int) c.choice << (c.offline ? ", offline" : ", real time"));
        BultaProcessor p;
        p.setQualityChoice (c.choice);
        // As the VST3 wrapper does: the process mode first, then prepare.
        p.setNonRealtime (c.offline);
        p.prepareToPlay (kRate, kBlock);
        EXPECT_EQ (p.renderQuality(), c.expected) << "prepared";
        play (p, { on (40) });
        EXPECT_EQ (p.renderQuality(), c.expected) << "playing a note";
    }
}

TEST (QualityChoice, AChangeReachesTheVoiceAtOnceWhileSilentAndAtTheNextNoteWhileItSounds)
{
    BultaProcessor p;
    p.prepareToPlay (kRate, kBlock);

    // Silent: the next block takes the choice.
    p.setQualityChoice (QualityChoice::hq);
    play (p);
    EXPECT_EQ (p.renderQuality(), Quality::high);
    p.setQualityChoice (QualityChoice::hqWhenRendering);
    play (p);
    EXPECT_EQ (p.renderQuality(), Quality::normal);

    // The host starts to render offline (LV2: the freewheeling port, read at
    // every run) while a note sounds: that note keeps its quality, the next
    // one takes HQ, and back in real time the next one takes Normal again.
    // Each new note follows a release, so that it starts afresh rather than
    // glide.
    play (p, { on (40) });
    p.setNonRealtime (true);
    play (p);
    EXPECT_EQ (p.renderQuality(), Quality::normal) << "a sounding note is never switched";
    play (p, { off (40), on (43) });
    EXPECT_EQ (p.renderQuality(), Quality::high);
    p.setNonRealtime (false);
    play (p);
    EXPECT_EQ (p.renderQuality(), Quality::high);
    play (p, { off (43), on (45) });
    EXPECT_EQ (p.renderQuality(), Quality::normal);
}

// Records what the processor tells its host about changes of its state.
struct HostView : juce::AudioProcessorListener
{
    explicit HostView (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostView() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        stateChanges += details.nonParameterStateChanged ? 1 : 0;
    }

    juce::AudioProcessor& processor;
    int stateChanges = 0;
};

TEST (QualityChoice, SettingItTellsTheHostOnlyWhenItChanges)
{
    BultaProcessor p;
    HostView host (p);
    p.setQualityChoice (QualityChoice::normal);
    EXPECT_EQ (host.stateChanges, 0) << "already normal";
    p.setQualityChoice (QualityChoice::hqWhenRendering);
    EXPECT_EQ (host.stateChanges, 1);
    EXPECT_EQ (p.qualityChoice(), QualityChoice::hqWhenRendering);
    p.setQualityChoice (QualityChoice::hqWhenRendering);
    EXPECT_EQ (host.stateChanges, 1);

    p.setQualityChoice (static_cast<QualityChoice> (7));
    EXPECT_EQ (p.qualityChoice(), QualityChoice::normal) << "a value that is none of the three";
    EXPECT_EQ (host.stateChanges, 2);
}
} // namespace
