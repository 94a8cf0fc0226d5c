// Pitch bend: its range, how fast it acts, what follows it and what centres it.
#include "EngineFixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

using bulta::Engine;
using bulta::MidiSettings;
using namespace bulta::test;

namespace
{
// Sends one three-byte pitch bend message. The 14-bit value goes out low seven bits first, then
// the high seven: 8192, the centre, becomes 0x00 0x40, and 16383 becomes 0x7f 0x7f. Channels count
// from 1 to 16, and value14 must stay within 0 to 16383 or the last byte is no longer a MIDI data
// byte.
void bendMessage (Engine& e, int value14, int channel = 1)
{
    const std::uint8_t m[3] { static_cast<std::uint8_t> (0xe0 | (channel - 1)), static_cast<std::uint8_t> (value14 & 0x7f),
                              static_cast<std::uint8_t> (value14 >> 7) };
    e.handleMidi (m, 3);
}

void controller (Engine& e, int number, int value)
{
    const std::uint8_t m[3] { 0xb0, static_cast<std::uint8_t> (number), static_cast<std::uint8_t> (value) };
    e.handleMidi (m, 3);
}

Engine engineWithRange (int range)
{
    auto e = preparedEngine();
    MidiSettings s;
    s.bendRange = range;
    e.setMidiSettings (s);
    return e;
}

std::vector<float> render (Engine& e, int n)
{
    std::vector<float> out (static_cast<size_t> (n));
    e.render (out.data(), n);
    return out;
}
} // namespace

TEST (PitchBend, ReachesTheRangeAtBothEndsAndNothingAtTheCentre)
{
    // The two halves of the wheel have different step counts: 8192 below the centre, 8191 above
    // it. At range 12, 4096 gives 12 * -4096 / 8192 = -6, while 12288 gives 12 * 4096 / 8191 =
    // 6.000733. The tolerance is fine enough to tell that from 6, and to see the single step at
    // 8191.
    struct Case
    {
        int range, value14;
        float semitones;
    } const cases[] { { 2, 16383, 2.0f }, { 2, 0, -2.0f }, { 2, 8192, 0.0f }, { 24, 16383, 24.0f }, { 24, 0, -24.0f }, { 12, 4096, -6.0f }, { 12, 12288, 6.000733f }, { 0, 16383, 0.0f }, { 0, 0, 0.0f }, { 1, 8191, -1.0f / 8192.0f } };
    for (const auto& c : cases)
    {
        auto e = engineWithRange (c.range);
        bendMessage (e, c.value14);
        EXPECT_NEAR (e.env.bendTarget, c.semitones, 1.0e-5f) << "range " << c.range << ", bend " << c.value14;
    }
}

TEST (PitchBend, ActsWithinTwoMillisecondsWithoutAJumpAndWithoutTheGlide)
{
    auto e = engineWithRange (2);
    noteOn (e, 40);
    ticks (e, 4800);
    const float pitchBefore = e.env.pitch;
    bendMessage (e, 16383);
    e.tick();
    EXPECT_GT (e.env.bend, 0.0f);
    EXPECT_LT (e.env.bend, 0.2f) << "smoothed, not a step";
    // With the tick above this makes 96 samples.
    ticks (e, 95); // 2 ms at 48 kHz
    EXPECT_GT (e.env.bend, 0.98f * 2.0f);
    EXPECT_EQ (e.env.pitch, pitchBefore) << "the bend does not go through the glide";
}

TEST (PitchBend, ABentNotePlaysTheSamplesOfTheNoteItIsBentTo)
{
    // Bent up an octave before the note starts, the note sounds exactly as
    // the note an octave higher: oscillator, keytracked filter and snap
    // sweep all follow the bent pitch.
    auto bent = engineWithRange (12);
    auto played = engineWithRange (12);
    // The bend comes before the note because the comparison is exact: a bend still ramping at the
    // first sample would make the two renders differ.
    bendMessage (bent, 16383);
    noteOn (bent, 40);
    noteOn (played, 52);
    EXPECT_EQ (render (bent, 9600), render (played, 9600));
}

TEST (PitchBend, PersistsAcrossNotesUntilCentredOrReset)
{
    struct Case
    {
        const char* name;
        int number, value; // the controller that follows the bend
        bool centres;
    } const cases[] { { "reset all controllers", 121, 0, true },
                      { "all notes off", 123, 0, true },
                      { "all sound off", 120, 0, true },
                      { "volume", 7, 100, false },
                      { "pedal", 64, 127, false } };
    for (const auto& c : cases)
    {
        auto e = engineWithRange (2);
        bendMessage (e, 0);
        noteOn (e, 40);
        ticks (e, 480);
        // Released first, so that 43 is a new note and not a legato change.
        noteOff (e, 40);
        noteOn (e, 43);
        EXPECT_EQ (e.env.bend, -2.0f) << c.name << ": the next note starts bent";
        controller (e, c.number, c.value);
        // No tick runs after the controller, so this reads the target and not the smoothed bend.
        EXPECT_EQ (e.env.bendTarget, c.centres ? 0.0f : -2.0f) << c.name;
    }
}

TEST (PitchBend, ARangeChangeMovesTheSoundingBend)
{
    auto e = engineWithRange (2);
    bendMessage (e, 16383);
    EXPECT_EQ (e.env.bendTarget, 2.0f);
    MidiSettings s;
    s.bendRange = 7;
    e.setMidiSettings (s);
    EXPECT_EQ (e.env.bendTarget, 7.0f);
    // Range 0 wipes out the target but not the wheel position: the last step gets 2 semitones back
    // without another bend message.
    s.bendRange = 0;
    e.setMidiSettings (s);
    EXPECT_EQ (e.env.bendTarget, 0.0f);
    s.bendRange = 1000; // out of range: the default
    e.setMidiSettings (s);
    EXPECT_EQ (e.env.bendTarget, 2.0f);
}

TEST (PitchBend, AStormOfBendsStaysFiniteAndTheNoteStillEnds)
{
    // A thousand alternating extremes between every pair of samples, at the
    // widest range: the voice stays bounded and releases as it should.
    auto e = engineWithRange (24);
    noteOn (e, 40);
    float worst = 0.0f;
    for (int i = 0; i < 2000; ++i)
    {
        for (int k = 0; k < 1000; ++k)
            bendMessage (e, (k & 1) != 0 ? 16383 : 0);
        const float v = e.tick();
        // Checked here because std::max would drop a NaN and leave worst looking bounded.
        ASSERT_TRUE (std::isfinite (v)) << "sample " << i;
        worst = std::max (worst, std::abs (v));
    }
    EXPECT_LE (worst, 1.0f);
    bendMessage (e, 8192);
    noteOff (e, 40);
    ticks (e, 48000);
    EXPECT_EQ (e.env.stage, Engine::EnvStage::idle);
}
