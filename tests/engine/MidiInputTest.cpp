// MIDI channels of the bass notes and of the kick note, and messages that are
// malformed or cut short.
#include "EngineFixture.h"

#include <string>
#include <vector>

using bulta::Engine;
using bulta::MidiSettings;
using namespace bulta::test;

namespace
{
// Settings go in before the engine has seen a message, so whatever a test sends afterwards is
// filtered by both channels. 0 stands for every channel, and 1 to 16 name a single one.
Engine engineListening (int bassChannel, int kickChannel)
{
    auto e = preparedEngine();
    MidiSettings s;
    s.bassChannel = bassChannel;
    s.kickChannel = kickChannel;
    e.setMidiSettings (s);
    return e;
}

// Channels are counted from 1 here but from 0 in the low four bits of the status byte: status 0x90
// on channel 10 becomes 0x99. The channel must stay within 1 to 16, since 17 would spill into the
// bits that hold the message type.
void send (Engine& e, int status, int channel, int d1, int d2)
{
    const std::uint8_t m[3] { static_cast<std::uint8_t> (status | (channel - 1)), static_cast<std::uint8_t> (d1),
                              static_cast<std::uint8_t> (d2) };
    e.handleMidi (m, 3);
}

std::string channelName (int channel)
{
    return channel == MidiSettings::kAnyChannel ? "any" : std::to_string (channel);
}
} // namespace

TEST (MidiChannels, BassNotesAndTheKickNoteListenToTheirOwnChannel)
{
    struct Case
    {
        int bass, kick; // settings
        int channel, note;
        bool plays, ducks;
    } const cases[] {
        // Every channel: today's behaviour.
        { 0, 0, 1, 40, true, false },
        { 0, 0, 10, 36, false, true },
        { 0, 0, 1, 36, false, true },
        // Bass on 1, kick on 10: a drum track on 10 only ducks.
        { 1, 10, 1, 40, true, false },
        { 1, 10, 10, 36, false, true },
        { 1, 10, 10, 38, false, false }, // its snare
        { 1, 10, 10, 42, false, false }, // its hi-hat
        { 1, 10, 2, 40, false, false },
        { 1, 10, 1, 36, true, false }, // the kick's number on the bass channel is a bass note
        // Bass on every channel, kick on 10.
        { 0, 10, 10, 36, false, true },
        { 0, 10, 10, 40, true, false },
        { 0, 10, 3, 36, true, false },
        // Bass on 16, kick on every channel.
        { 16, 0, 5, 36, false, true },
        { 16, 0, 5, 40, false, false },
        { 16, 0, 16, 40, true, false },
    };
    for (const auto& c : cases)
    {
        // Each row gets a new engine, because a stage set off by an earlier row would look like a
        // response to this one.
        auto e = engineListening (c.bass, c.kick);
        send (e, 0x90, c.channel, c.note, 100);
        const auto name = "bass " + channelName (c.bass) + ", kick " + channelName (c.kick) + ": note " + std::to_string (c.note)
                          + " on channel " + std::to_string (c.channel);
        // Both envelopes are idle before the message and no sample is rendered after it, so a
        // stage other than idle comes from this one note-on.
        EXPECT_EQ (e.env.stage != Engine::EnvStage::idle, c.plays) << name;
        EXPECT_EQ (e.duck.stage != Engine::DuckStage::idle, c.ducks) << name;
    }
}

TEST (MidiChannels, OtherChannelsNeitherReleaseNorBendNorHold)
{
    auto e = engineListening (1, 10);
    send (e, 0x90, 1, 40, 100);
    // About 2 ms at 48 kHz, so that the messages below meet a sounding note.
    ticks (e, 100);
    send (e, 0x80, 2, 40, 0);   // another channel's note-off
    // Channel 10 is listened to, but for the kick note alone. Note 40 is not that note, so its
    // release must not reach the bass note 40 held on channel 1.
    send (e, 0x90, 10, 40, 0);  // and a note-on of velocity 0 on the kick's
    send (e, 0xe0, 2, 0, 0);    // bend
    send (e, 0xb0, 3, 64, 127); // pedal
    send (e, 0xb0, 4, 123, 0);  // all notes off
    EXPECT_EQ (e.noteCount, 1);
    EXPECT_EQ (e.env.bendTarget, 0.0f);
    EXPECT_FALSE (e.pedalDown);
    EXPECT_NE (e.env.stage, Engine::EnvStage::release);

    // The same kinds of message on the bass channel do act, which shows that the channel is what
    // stopped them above. Data bytes 0, 0 are the lowest bend, -2 semitones at the default range.
    send (e, 0xe0, 1, 0, 0);
    EXPECT_EQ (e.env.bendTarget, -2.0f);
    send (e, 0x80, 1, 40, 0);
    EXPECT_EQ (e.env.stage, Engine::EnvStage::release);
}

TEST (MidiChannels, OutOfRangeSettingsListenToEveryChannel)
{
    for (const int channel : { -1, 17, 1000 })
    {
        auto e = engineListening (channel, channel);
        // Read back from the engine, so this checks what it made of the values: -1 and 17 lie just
        // outside the valid range and 1000 far outside.
        EXPECT_EQ (e.midiSettings().bassChannel, MidiSettings::kAnyChannel) << channel;
        EXPECT_EQ (e.midiSettings().kickChannel, MidiSettings::kAnyChannel) << channel;
    }
}

TEST (MidiInput, MalformedBendsAndControllersChangeNothing)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        // Kept apart from bytes.size() so that a row can report a size of 0 or -3 over three real
        // bytes. In the rows cut short the vector really ends there, so a read beyond the size
        // would leave its storage.
        int size; // as the host reports it
    } const cases[] {
        { "bend cut short", { 0xe0, 0x00 }, 2 },
        { "bend of one byte", { 0xe0 }, 1 },
        { "bend with a data byte above 0x7f", { 0xe0, 0x00, 0x80 }, 3 },
        { "bend with both data bytes above 0x7f", { 0xe0, 0xff, 0xff }, 3 },
        { "pedal cut short", { 0xb0, 64 }, 2 },
        { "pedal with its value above 0x7f", { 0xb0, 64, 0xff }, 3 },
        { "controller number above 0x7f", { 0xb0, 64 + 0x80, 127 }, 3 },
        { "running status: a pedal's data bytes alone", { 64, 127, 64 }, 3 },
        { "running status: a bend's data bytes alone", { 0x00, 0x00, 0x00 }, 3 },
        { "reset all controllers cut short", { 0xb0, 121 }, 2 },
        { "system exclusive", { 0xf0, 0x7e, 0xf7 }, 3 },
        { "song position", { 0xf2, 0x00, 0x00 }, 3 },
        { "aftertouch", { 0xd0, 0x7f, 0x00 }, 3 },
        { "size 0", { 0xe0, 0x00, 0x00 }, 0 },
        { "negative size", { 0xe0, 0x00, 0x00 }, -3 },
    };
    for (const auto& c : cases)
    {
        auto e = preparedEngine();
        noteOn (e, 40);
        // The value is 0x50 * 128 = 10240, which is 2048 above the centre of 8192: about half a
        // semitone up at the default range of 2. As it is neither 0 nor an extreme, a wrongly
        // accepted reset or bend would change it.
        const std::uint8_t bend[3] { 0xe0, 0x00, 0x50 }; // a bend in force
        e.handleMidi (bend, 3);
        ticks (e, 480);
        const float bendBefore = e.env.bendTarget;
        e.handleMidi (c.bytes.data(), c.size);
        // This also tests the pedal: had the malformed message put it down, the note would stay on
        // the stack and noteCount would be 1.
        noteOff (e, 40);
        EXPECT_EQ (e.env.bendTarget, bendBefore) << c.name;
        EXPECT_FALSE (e.pedalDown) << c.name;
        EXPECT_EQ (e.noteCount, 0) << c.name << ": the note-off still releases";
        EXPECT_EQ (e.env.stage, Engine::EnvStage::release) << c.name;
    }
}
