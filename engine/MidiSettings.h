#pragma once

#include <cstdint>

namespace bulta
{
// How the voice listens to MIDI: the pitch bend range, whether the sustain
// pedal holds released notes, and the channels of the bass notes and of the
// kick note. Not host parameters: the user sets them in the editor's setup
// view and they are saved with the state.
struct MidiSettings
{
    static constexpr int kAnyChannel = 0; // every channel, 1 .. 16 one channel
    static constexpr int kMaxBendRange = 24;

    int bendRange = 2; // semitones each way, 0 .. 24; 0 ignores pitch bend
    bool sustainPedal = true;
    int bassChannel = kAnyChannel;
    int kickChannel = kAnyChannel;

    // What a state saved before these settings existed restores: the voice
    // exactly as it played then (bend and pedal ignored, every channel).
    static constexpr MidiSettings beforeSettings() noexcept { return { 0, false, kAnyChannel, kAnyChannel }; }

    static constexpr bool isBendRange (int semitones) noexcept { return semitones >= 0 && semitones <= kMaxBendRange; }
    static constexpr bool isChannel (int channel) noexcept { return channel >= kAnyChannel && channel <= 16; }

    // True when a message on `channel` (1 .. 16) belongs to the setting `wanted`.
    static constexpr bool listensTo (int wanted, int channel) noexcept
    {
        return wanted == kAnyChannel || wanted == channel;
    }

    // Each setting that is out of range replaced by its default.
    constexpr MidiSettings sanitised() const noexcept
    {
        const MidiSettings d;
        return { isBendRange (bendRange) ? bendRange : d.bendRange, sustainPedal,
                 isChannel (bassChannel) ? bassChannel : d.bassChannel,
                 isChannel (kickChannel) ? kickChannel : d.kickChannel };
    }

    // All four in one word, so that the editor's thread and the audio thread
    // can share them through one lock-free atomic.
    constexpr std::uint32_t packed() const noexcept
    {
        const MidiSettings s = sanitised();
        return static_cast<std::uint32_t> (s.bendRange) | (s.sustainPedal ? 1u << 5 : 0u)
               | static_cast<std::uint32_t> (s.bassChannel) << 6 | static_cast<std::uint32_t> (s.kickChannel) << 11;
    }
    static constexpr MidiSettings unpacked (std::uint32_t word) noexcept
    {
        return MidiSettings { static_cast<int> (word & 31u), (word >> 5 & 1u) != 0, static_cast<int> (word >> 6 & 31u),
                              static_cast<int> (word >> 11 & 31u) }
            .sanitised();
    }

    friend constexpr bool operator== (const MidiSettings& a, const MidiSettings& b) noexcept
    {
        return a.bendRange == b.bendRange && a.sustainPedal == b.sustainPedal && a.bassChannel == b.bassChannel
               && a.kickChannel == b.kickChannel;
    }
    friend constexpr bool operator!= (const MidiSettings& a, const MidiSettings& b) noexcept { return ! (a == b); }
};

static_assert (MidiSettings::unpacked (MidiSettings {}.packed()) == MidiSettings {});
static_assert (MidiSettings::unpacked (MidiSettings { 24, false, 16, 10 }.packed()) == MidiSettings { 24, false, 16, 10 });
} // namespace bulta
