// Note stack and MIDI event handling of the voice.
#include "EngineFixture.h"

#include <cmath>

using bulta::Engine;
using namespace bulta::test;

namespace
{
struct NoteStack : testing::Test
{
    Engine e = preparedEngine();

    // Sounding note in its decay stage.
    void play (int note)
    {
        noteOn (e, note);
        while (e.envStage == Engine::EnvStage::attack || e.retriggerPending)
            e.tick();
    }
};
} // namespace

TEST_F (NoteStack, LegatoGlidesUpAndBackWithoutNewAttack)
{
    play (36 + 12); // C
    noteOn (e, 52); // E: legato
    EXPECT_EQ (e.targetPitch, 52.0f);
    EXPECT_EQ (e.envStage, Engine::EnvStage::decay);
    EXPECT_FALSE (e.retriggerPending);
    ticks (e, 48 * 6);
    EXPECT_NEAR (e.pitch, 48.0f + 4.0f * (1.0f - std::exp (-1.0f)), 0.01f); // 6 ms glide
    noteOff (e, 52);
    EXPECT_EQ (e.targetPitch, 48.0f);
    EXPECT_EQ (e.envStage, Engine::EnvStage::decay);
    noteOff (e, 48);
    EXPECT_EQ (e.envStage, Engine::EnvStage::release);
}

TEST_F (NoteStack, SeventeenthNoteSoundsButIsNotStored)
{
    play (40);
    for (int n = 41; n < 56; ++n)
        noteOn (e, n);
    ASSERT_EQ (e.noteCount, 16);
    noteOn (e, 70);
    EXPECT_EQ (e.noteCount, 16);
    EXPECT_EQ (e.targetPitch, 70.0f);
    noteOff (e, 70);
    EXPECT_EQ (e.targetPitch, 55.0f);
}

TEST_F (NoteStack, RepressedNoteMovesToTheTop)
{
    play (40);
    noteOn (e, 43);
    noteOn (e, 45);
    noteOn (e, 40);
    EXPECT_EQ (e.noteCount, 3);
    EXPECT_EQ (e.notes[2], 40);
    noteOff (e, 40);
    EXPECT_EQ (e.targetPitch, 45.0f);
}

TEST_F (NoteStack, VelocityZeroNoteOnIsANoteOff)
{
    play (40);
    noteOn (e, 40, 0);
    EXPECT_EQ (e.noteCount, 0);
    EXPECT_EQ (e.envStage, Engine::EnvStage::release);
}

TEST_F (NoteStack, AllNotesOffControllersRelease)
{
    for (const std::uint8_t controller : { std::uint8_t { 120 }, std::uint8_t { 123 } })
    {
        play (40);
        noteOn (e, 43);
        const std::uint8_t cc[3] { 0xb3, controller, 0 };
        e.handleMidi (cc, 3);
        EXPECT_EQ (e.noteCount, 0);
        EXPECT_EQ (e.envStage, Engine::EnvStage::release); // a release, not a cut
        EXPECT_GT (e.envLevel, 0.0f);
        while (e.envStage != Engine::EnvStage::idle)
            e.tick();
        noteOn (e, 45);
        EXPECT_EQ (e.envStage, Engine::EnvStage::attack); // a new note, not legato
    }
}

TEST_F (NoteStack, KickNoteNeverSoundsAndItsNoteOffIsIgnored)
{
    noteOn (e, 36);
    EXPECT_EQ (e.noteCount, 0);
    EXPECT_EQ (e.envStage, Engine::EnvStage::idle);
    EXPECT_EQ (e.duckStage, Engine::DuckStage::attack);
    play (40);
    noteOff (e, 36);
    EXPECT_EQ (e.envStage, Engine::EnvStage::decay);
    EXPECT_EQ (e.noteCount, 1);
}

TEST_F (NoteStack, HeldNoteThatBecameTheKickNoteStillReleases)
{
    play (40);
    e.target.kicknote = 40; // kick note changed while 40 is held
    noteOff (e, 40);
    EXPECT_EQ (e.noteCount, 0);
    EXPECT_EQ (e.envStage, Engine::EnvStage::release);
}

TEST_F (NoteStack, IncompleteOrMalformedMessagesDoNothing)
{
    play (40);
    const std::uint8_t noteOffBytes[3] { 0x80, 40, 0 };
    e.handleMidi (noteOffBytes, 2); // cut short
    e.handleMidi (noteOffBytes, 1);
    e.handleMidi (nullptr, 3);
    const std::uint8_t programChange[2] { 0xc0, 5 };
    e.handleMidi (programChange, 2);
    const std::uint8_t clock[1] { 0xf8 };
    e.handleMidi (clock, 1);
    const std::uint8_t badData[3] { 0x80, 0xa8, 0x00 }; // data byte with bit 7 set
    e.handleMidi (badData, 3);
    const std::uint8_t allOffShort[2] { 0xb0, 123 };
    e.handleMidi (allOffShort, 2);
    EXPECT_EQ (e.noteCount, 1);
    EXPECT_EQ (e.envStage, Engine::EnvStage::decay);
}

TEST_F (NoteStack, NoteStartedAtOnceCancelsAPendingFade)
{
    // E on, E off, G on during the release (a fade), A on when the fading
    // level is already below the threshold: A starts once, not twice.
    play (40);
    noteOff (e, 40);
    while (e.envLevel > 0.0015f)
        e.tick();
    noteOn (e, 43);
    ASSERT_TRUE (e.retriggerPending);
    while (e.envLevel > 0.001f)
        e.tick();
    ASSERT_TRUE (e.retriggerPending);
    noteOn (e, 45);
    EXPECT_FALSE (e.retriggerPending);
    bool decaying = false;
    for (int i = 0; i < 200; ++i)
    {
        e.tick();
        decaying = decaying || e.envStage == Engine::EnvStage::decay;
        ASSERT_GT (e.envLevel, 0.0f) << "faded again at sample " << i;
        ASSERT_FALSE (decaying && e.envStage == Engine::EnvStage::attack) << "second attack at sample " << i;
    }
    EXPECT_TRUE (decaying);
}
