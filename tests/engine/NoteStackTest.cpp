// Note stack and MIDI event handling of the voice.
#include "EngineFixture.h"

#include <cmath>
#include <limits>
#include <vector>

using bulta::Engine;
using namespace bulta::test;

namespace
{
// GoogleTest builds a new fixture object for each test, so every test starts with its own freshly
// prepared voice and an empty stack.
struct NoteStack : testing::Test
{
    Engine e = preparedEngine();

    // Sounding note in its decay stage.
    void play (int note)
    {
        noteOn (e, note);
        // Both conditions are needed: while a retrigger is pending the old note is still fading
        // and the new attack has not begun, so the stage alone could end the loop too early.
        while (e.env.stage == Engine::EnvStage::attack || e.retriggerPending)
            e.tick();
    }
};
} // namespace

TEST_F (NoteStack, LegatoGlidesUpAndBackWithoutNewAttack)
{
    play (36 + 12); // C
    noteOn (e, 52); // E: legato
    EXPECT_EQ (e.env.targetPitch, 52.0f);
    EXPECT_EQ (e.env.stage, Engine::EnvStage::decay);
    EXPECT_FALSE (e.retriggerPending);
    // 288 samples are 6 ms at 48 kHz, one time constant of the glide: the pitch has covered about
    // 63% of the 4 semitones, 48 + 2.53 = 50.53.
    ticks (e, 48 * 6);
    EXPECT_NEAR (e.env.pitch, 48.0f + 4.0f * (1.0f - std::exp (-1.0f)), 0.01f); // 6 ms glide
    noteOff (e, 52);
    EXPECT_EQ (e.env.targetPitch, 48.0f);
    EXPECT_EQ (e.env.stage, Engine::EnvStage::decay);
    noteOff (e, 48);
    EXPECT_EQ (e.env.stage, Engine::EnvStage::release);
}

TEST_F (NoteStack, SeventeenthNoteSoundsButIsNotStored)
{
    play (40);
    // Adds 41 to 55 on top of 40, which fills all 16 places.
    for (int n = 41; n < 56; ++n)
        noteOn (e, n);
    ASSERT_EQ (e.noteCount, 16);
    noteOn (e, 70);
    EXPECT_EQ (e.noteCount, 16);
    EXPECT_EQ (e.env.targetPitch, 70.0f);
    // 70 was never stored, yet its note off must still end it: the pitch falls back to the newest
    // stored note, 55.
    noteOff (e, 70);
    EXPECT_EQ (e.env.targetPitch, 55.0f);
}

TEST_F (NoteStack, RepressedNoteMovesToTheTop)
{
    play (40);
    noteOn (e, 43);
    noteOn (e, 45);
    // The stack goes from 40, 43, 45 to 43, 45, 40. The count stays 3 because the old entry is
    // moved, not duplicated; a leftover 40 would keep sounding after its note off.
    noteOn (e, 40);
    EXPECT_EQ (e.noteCount, 3);
    EXPECT_EQ (e.notes[2], 40);
    noteOff (e, 40);
    EXPECT_EQ (e.env.targetPitch, 45.0f);
}

TEST_F (NoteStack, VelocityZeroNoteOnIsANoteOff)
{
    play (40);
    noteOn (e, 40, 0);
    EXPECT_EQ (e.noteCount, 0);
    EXPECT_EQ (e.env.stage, Engine::EnvStage::release);
}

TEST_F (NoteStack, AllNotesOffControllersRelease)
{
    // On the second pass 45 is still held from the first, so controller 123 has three notes to
    // clear: 45, 40 and 43.
    for (const std::uint8_t controller : { std::uint8_t { 120 }, std::uint8_t { 123 } })
    {
        play (40);
        noteOn (e, 43);
        // Status 0xb3 is a control change on the fourth channel, while the fixture's notes go out
        // on the first, so the controllers must work across channels.
        const std::uint8_t cc[3] { 0xb3, controller, 0 };
        e.handleMidi (cc, 3);
        EXPECT_EQ (e.noteCount, 0);
        EXPECT_EQ (e.env.stage, Engine::EnvStage::release); // a release, not a cut
        EXPECT_GT (e.env.level, 0.0f);
        // Runs the release out, so that the next note starts from rest and enters its attack at
        // once instead of waiting for a fade.
        while (e.env.stage != Engine::EnvStage::idle)
            e.tick();
        noteOn (e, 45);
        EXPECT_EQ (e.env.stage, Engine::EnvStage::attack); // a new note, not legato
    }
}

TEST_F (NoteStack, KickNoteNeverSoundsAndItsNoteOffIsIgnored)
{
    noteOn (e, 36);
    EXPECT_EQ (e.noteCount, 0);
    EXPECT_EQ (e.env.stage, Engine::EnvStage::idle);
    EXPECT_EQ (e.duck.stage, Engine::DuckStage::attack);
    play (40);
    // Nothing on the stack matches 36, so this note off must leave the sounding 40 alone.
    noteOff (e, 36);
    EXPECT_EQ (e.env.stage, Engine::EnvStage::decay);
    EXPECT_EQ (e.noteCount, 1);
}

TEST_F (NoteStack, HeldNoteThatBecameTheKickNoteStillReleases)
{
    play (40);
    e.target.kicknote = 40; // kick note changed while 40 is held
    // The stored key must be found before the kick note rule can discard the message, or 40 would
    // sound on with no key left to stop it.
    noteOff (e, 40);
    EXPECT_EQ (e.noteCount, 0);
    EXPECT_EQ (e.env.stage, Engine::EnvStage::release);
}

TEST_F (NoteStack, IncompleteOrMalformedMessagesDoNothing)
{
    play (40);
    // Complete, these bytes would release the held 40, so each shortened call below would show in
    // the count and the stage if it were acted on.
    const std::uint8_t noteOffBytes[3] { 0x80, 40, 0 };
    e.handleMidi (noteOffBytes, 2); // cut short
    e.handleMidi (noteOffBytes, 1);
    e.handleMidi (nullptr, 3);
    const std::uint8_t programChange[2] { 0xc0, 5 };
    e.handleMidi (programChange, 2);
    const std::uint8_t clock[1] { 0xf8 };
    e.handleMidi (clock, 1);
    // 0xa8 with bit 7 masked off is 40, the held note, so a handler that masks the byte instead of
    // rejecting it would release the note.
    const std::uint8_t badData[3] { 0x80, 0xa8, 0x00 }; // data byte with bit 7 set
    e.handleMidi (badData, 3);
    const std::uint8_t allOffShort[2] { 0xb0, 123 };
    e.handleMidi (allOffShort, 2);
    EXPECT_EQ (e.noteCount, 1);
    EXPECT_EQ (e.env.stage, Engine::EnvStage::decay);
}

TEST_F (NoteStack, NotesNoKeyCanPlayAreIgnored)
{
    // The voice's note calls are public: a caller outside MIDI's 0 .. 127
    // must neither sound nor touch the stack or the pedal's bookkeeping.
    play (40);
    // With the pedal down a note off goes through the bookkeeping for held keys, which is where a
    // note number out of range could touch the wrong bits.
    const std::uint8_t pedalDown[3] { 0xb0, 64, 127 };
    e.handleMidi (pedalDown, 3);
    for (const int note : { -1, 128, 200, -4096, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
    {
        // Called directly because the fixture's helpers cast the note to a byte, which would turn
        // -1 into 255 and 200 into an invalid data byte.
        e.noteOn (note, 100);
        e.noteOff (note);
        e.releaseNote (note, false);
        EXPECT_EQ (e.noteCount, 1) << note;
        EXPECT_EQ (e.env.targetPitch, 40.0f) << note;
    }
    EXPECT_EQ (e.notes[0], 40);
    // Key 40 is still pressed, so it has no bit here either.
    for (const auto bits : e.pedalHeld)
        EXPECT_EQ (bits, 0u);
    EXPECT_EQ (e.env.stage, Engine::EnvStage::decay);
}

TEST_F (NoteStack, NoteStartedAtOnceCancelsAPendingFade)
{
    // E on, E off, G on during the release (a fade), A on when the fading
    // level is already below the threshold: A starts once, not twice.
    play (40);
    noteOff (e, 40);
    // Stops just above the 0.001 threshold, so that 43 still has a level to fade from and its
    // start stays pending.
    while (e.env.level > 0.0015f)
        e.tick();
    noteOn (e, 43);
    ASSERT_TRUE (e.retriggerPending);
    // Steps the level to the threshold or below while the retrigger is still pending, which is the
    // narrow state this test needs; the assertion after it confirms the state was reached.
    while (e.env.level > 0.001f)
        e.tick();
    ASSERT_TRUE (e.retriggerPending);
    noteOn (e, 45);
    EXPECT_FALSE (e.retriggerPending);
    bool decaying = false;
    for (int i = 0; i < 200; ++i)
    {
        e.tick();
        // Latches once decay is seen, so any later attack stage counts as a second start.
        decaying = decaying || e.env.stage == Engine::EnvStage::decay;
        ASSERT_GT (e.env.level, 0.0f) << "faded again at sample " << i;
        ASSERT_FALSE (decaying && e.env.stage == Engine::EnvStage::attack) << "second attack at sample " << i;
    }
    // Makes sure the attack ended within the 200 samples; otherwise the check for a second attack
    // would have tested nothing.
    EXPECT_TRUE (decaying);
}

namespace
{
// One step of a pedal scenario: a key pressed (until its attack is over) or
// released, the pedal's controller value, another controller, the kick
// note moved, or the pedal setting switched off.
struct Step
{
    enum What
    {
        press,
        release,
        pedal,
        control,
        kickNote,
        pedalSettingOff
    } what;
    // A note for press, release and kickNote, the controller's value for pedal, the controller's
    // number for control; pedalSettingOff ignores it.
    int value = 0;
};

struct PedalCase
{
    const char* name;
    std::vector<Step> steps;
    std::vector<int> held; // the stack afterwards, oldest first
    Engine::EnvStage stage;
};

void run (Engine& e, const Step& s)
{
    switch (s.what)
    {
        case Step::press:
            noteOn (e, s.value);
            // Waits out any fade and the attack, so that a case ending on a sounding note can
            // expect the decay stage.
            while (e.env.stage == Engine::EnvStage::attack || e.retriggerPending)
                e.tick();
            break;
        case Step::release:
            noteOff (e, s.value);
            break;
        case Step::pedal:
        case Step::control:
        {
            // A pedal step sends controller 64 with the step's value, a control step sends the
            // step's controller with value 0: { pedal, 63 } gives 64, 63 and { control, 121 }
            // gives 121, 0.
            const std::uint8_t m[3] { 0xb0, static_cast<std::uint8_t> (s.what == Step::pedal ? 64 : s.value),
                                      static_cast<std::uint8_t> (s.what == Step::pedal ? s.value : 0) };
            e.handleMidi (m, 3);
            break;
        }
        case Step::kickNote:
            e.target.kicknote = s.value;
            break;
        case Step::pedalSettingOff:
        {
            bulta::MidiSettings settings;
            settings.sustainPedal = false;
            e.setMidiSettings (settings);
            break;
        }
    }
}

// Pedal down, then each note from first to last, both included, pressed and released in turn; the
// pedal is left down.
std::vector<Step> underThePedal (int first, int last)
{
    std::vector<Step> steps { { Step::pedal, 127 } };
    for (int n = first; n <= last; ++n)
    {
        steps.push_back ({ Step::press, n });
        steps.push_back ({ Step::release, n });
    }
    return steps;
}
} // namespace

TEST (SustainPedal, HoldsReleasedKeysUntilItComesUp)
{
    using S = Step;
    using E = Engine::EnvStage;
    auto sixteenKept = underThePedal (40, 59);
    auto sixteenKeptThenUp = sixteenKept;
    sixteenKeptThenUp.push_back ({ S::pedal, 0 });
    std::vector<int> lastSixteen;
    // 40 to 59 are 20 notes for 16 places, so the four oldest, 40 to 43, drop out and 44 to 59
    // remain.
    for (int n = 44; n <= 59; ++n)
        lastSixteen.push_back (n);

    // No ticks follow the last step, so a row that expects release needs that step itself to start
    // it.
    const PedalCase cases[] {
        { "a released key sounds on", { { S::press, 40 }, { S::pedal, 127 }, { S::release, 40 } }, { 40 }, E::decay },
        { "the pedal's release releases it", { { S::press, 40 }, { S::pedal, 127 }, { S::release, 40 }, { S::pedal, 0 } }, {}, E::release },
        { "63 is up", { { S::press, 40 }, { S::pedal, 127 }, { S::release, 40 }, { S::pedal, 63 } }, {}, E::release },
        { "64 is down", { { S::press, 40 }, { S::pedal, 64 }, { S::release, 40 } }, { 40 }, E::decay },
        { "back to a key still down",
          { { S::press, 40 }, { S::pedal, 127 }, { S::press, 43 }, { S::release, 43 }, { S::pedal, 0 } },
          { 40 },
          E::decay },
        { "notes played under it stay in order",
          { { S::pedal, 127 }, { S::press, 40 }, { S::release, 40 }, { S::press, 43 }, { S::release, 43 } },
          { 40, 43 },
          E::decay },
        { "a key pressed again is down again",
          { { S::pedal, 127 }, { S::press, 40 }, { S::release, 40 }, { S::press, 40 }, { S::pedal, 0 } },
          { 40 },
          E::decay },
        { "the kick note is never held",
          { { S::press, 40 }, { S::pedal, 127 }, { S::kickNote, 40 }, { S::release, 40 } },
          {},
          E::release },
        { "switched off, the pedal does nothing",
          { { S::pedalSettingOff }, { S::pedal, 127 }, { S::press, 40 }, { S::release, 40 } },
          {},
          E::release },
        { "switching it off lets the pedal up",
          { { S::press, 40 }, { S::pedal, 127 }, { S::release, 40 }, { S::pedalSettingOff } },
          {},
          E::release },
        { "reset all controllers lets it up",
          { { S::press, 40 }, { S::pedal, 127 }, { S::release, 40 }, { S::control, 121 } },
          {},
          E::release },
        { "all notes off lets it up for good",
          { { S::press, 40 }, { S::pedal, 127 }, { S::control, 123 }, { S::press, 43 }, { S::release, 43 } },
          {},
          E::release },
        { "a full stack drops the oldest held notes", sixteenKept, lastSixteen, E::decay },
        { "and lets all go when it comes up", sixteenKeptThenUp, {}, E::release },
    };
    for (const auto& c : cases)
    {
        // A new voice for each case, so that no pedal state, setting or moved kick note carries
        // over.
        auto voice = preparedEngine();
        for (const auto& s : c.steps)
            run (voice, s);
        // Only the first noteCount entries of the array are in use.
        const std::vector<int> held (voice.notes, voice.notes + voice.noteCount);
        EXPECT_EQ (held, c.held) << c.name;
        EXPECT_EQ (voice.env.stage, c.stage) << c.name;
        // With nothing held there is no back() to read; otherwise the newest held note must be the
        // one the pitch heads for.
        if (! held.empty())
        {
            EXPECT_EQ (voice.env.targetPitch, (float) held.back()) << c.name;
        }
    }
}
