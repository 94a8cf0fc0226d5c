// The MIDI settings in block processing: channels with a drum track, beat
// kicks on the kick channel, bend and pedal through the processor, bypass.
#include "ProcessorHarness.h"

using namespace bulta::test;

namespace
{
Event onChannel (long s, int channel, int note, int velocity = 100)
{
    return { s, { static_cast<std::uint8_t> (0x90 | (channel - 1)), static_cast<std::uint8_t> (note), static_cast<std::uint8_t> (velocity) } };
}

Event offChannel (long s, int channel, int note)
{
    return { s, { static_cast<std::uint8_t> (0x80 | (channel - 1)), static_cast<std::uint8_t> (note), 0x40 } };
}

Event pedal (long s, int value) { return { s, { 0xb0, 64, static_cast<std::uint8_t> (value) } }; }
Event bend (long s, int value14) { return { s, { 0xe0, static_cast<std::uint8_t> (value14 & 0x7f), static_cast<std::uint8_t> (value14 >> 7) } }; }

bulta::MidiSettings listening (int bass, int kick)
{
    bulta::MidiSettings s;
    s.bassChannel = bass;
    s.kickChannel = kick;
    return s;
}

// A bar of a drum pattern on channel 10 at 120 BPM: kick (36) on the beats,
// snare (38) on two and four, closed hi-hat (42) on every eighth.
std::vector<Event> drumBar (long start)
{
    std::vector<Event> events;
    for (int eighth = 0; eighth < 8; ++eighth)
    {
        const long at = start + eighth * 12000;
        events.push_back (onChannel (at, 10, 42, 90));
        events.push_back (offChannel (at + 2000, 10, 42));
        if (eighth % 2 == 0)
        {
            events.push_back (onChannel (at, 10, eighth % 4 == 0 ? 36 : 38, 120));
            events.push_back (offChannel (at + 2000, 10, eighth % 4 == 0 ? 36 : 38));
        }
    }
    return events;
}

std::vector<Event> merged (std::vector<Event> a, const std::vector<Event>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    std::stable_sort (a.begin(), a.end(), [] (const Event& x, const Event& y) { return x.sample < y.sample; });
    return a;
}
} // namespace

TEST (MidiSettingsInBlocks, ADrumTrackOnItsOwnChannelOnlyDucksOnTheKick)
{
    // The bass line on channel 1 with a drum track on 10 routed in: with
    // bass 1 and kick 10 it renders exactly as the bass line with the kick
    // notes alone; listening to every channel, the snare and hats play.
    const std::vector<Event> bassLine { onChannel (0, 1, 33), offChannel (40000, 1, 33), onChannel (48000, 1, 31), offChannel (90000, 1, 31) };
    std::vector<Event> kicksOnly;
    for (const auto& e : drumBar (0))
        if (e.bytes[1] == 36)
            kicksOnly.push_back (e);
    constexpr long total = 96000;

    Harness split;
    split.proc->setMidiSettings (listening (1, 10));
    const auto withDrums = split.play (merged (bassLine, drumBar (0)), total, 512);

    Harness reference;
    reference.proc->setMidiSettings (listening (1, 10));
    const auto withKicks = reference.play (merged (bassLine, kicksOnly), total, 512);
    EXPECT_EQ (withDrums, withKicks);

    Harness everyChannel;
    const auto heard = everyChannel.play (merged (bassLine, drumBar (0)), total, 512);
    EXPECT_NE (heard, withKicks);

    Harness noKicks;
    noKicks.proc->setMidiSettings (listening (1, 10));
    EXPECT_NE (noKicks.play (bassLine, total, 512), withKicks) << "the kicks duck";
}

TEST (MidiSettingsInBlocks, BeatsAndSidechainDuckWhateverTheKickChannel)
{
    for (const int kick : { 0, 1, 10, 16 })
    {
        SCOPED_TRACE (kick);
        Harness h;
        h.proc->setMidiSettings (listening (1, kick));
        h.set (bulta::ids::ducksrc, 1.0f);
        h.playTransport (true);
        h.play ({}, 1024, 1024);
        EXPECT_NEAR (h.proc->duckLevel.load(), 0.7f, 1e-6f) << "a beat at sample 0";

        Harness s;
        s.proc->setMidiSettings (listening (1, kick));
        s.set (bulta::ids::ducksrc, 0.0f);
        s.play ({}, 1024, 1024, kickHits ({ 100 }, 1024));
        EXPECT_NEAR (s.proc->duckLevel.load(), 0.7f, 1e-6f) << "a sidechain onset";
    }
}

TEST (MidiSettingsInBlocks, BendAndPedalReachTheVoice)
{
    constexpr long total = 48000;
    bulta::MidiSettings octaveBend;
    octaveBend.bendRange = 12;

    // Bent an octave up before the note: the note an octave higher.
    Harness bent, higher;
    bent.proc->setMidiSettings (octaveBend);
    higher.proc->setMidiSettings (octaveBend);
    EXPECT_EQ (bent.play ({ bend (0, 16383), on (0, 40), off (24000, 40) }, total, 256),
               higher.play ({ on (0, 52), off (24000, 52) }, total, 256));

    // Under the pedal the note-off at 2400 waits for the pedal's release at
    // 24000: the same samples as a note-off at 24000.
    Harness held, late;
    EXPECT_EQ (held.play ({ pedal (0, 127), on (0, 40), off (2400, 40), pedal (24000, 0) }, total, 256),
               late.play ({ on (0, 40), off (24000, 40) }, total, 256));

    // A state restored from before these settings: both ignored.
    Harness old, plain;
    old.proc->setMidiSettings (bulta::MidiSettings::beforeSettings());
    EXPECT_EQ (old.play ({ bend (0, 0), pedal (0, 127), on (0, 40), off (2400, 40) }, total, 256),
               plain.play ({ on (0, 40), off (2400, 40) }, total, 256));
}

TEST (MidiSettingsInBlocks, BypassLetsThePedalUpAndCentresTheBend)
{
    Harness h;
    h.set (bulta::ids::decay, 1.0f); // a 4 s decay: a hanging note would still sound
    h.play ({ pedal (0, 127), on (0, 40), off (100, 40), bend (200, 0) }, 4800, 512);
    EXPECT_EQ (peakOf (h.play ({ pedal (100, 0), { 100, { 0xb0, 121, 0 } } }, 4800, 512, {}, true)), 0.0f);
    const auto after = h.play ({}, 48000, 512);
    EXPECT_LT (peakOf (after, 24000), 1e-4f);
}

TEST (MidiSettingsInBlocks, ABendStormInOneBlockStaysBounded)
{
    Harness h;
    bulta::MidiSettings wide;
    wide.bendRange = 24;
    h.proc->setMidiSettings (wide);
    std::vector<Event> storm { on (0, 40) };
    for (int i = 0; i < 1000; ++i)
        storm.push_back (bend (1 + i / 2, (i & 1) != 0 ? 16383 : 0));
    storm.push_back (bend (600, 8192));
    storm.push_back (off (4000, 40));
    const auto out = h.play (storm, 48000, 1024);
    for (const float v : out)
        ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 1.0f);
    EXPECT_LT (peakOf (out, 40000), 1e-4f) << "the note ended";
}
