// The host's transport as an LV2 plug-in must follow it.
//
// An LV2 host describes its transport with time:Position objects, and many
// send one only when the transport does something else than roll on (a start,
// a stop, a locate, a change of tempo or speed); between them the plug-in
// carries the position forward itself. Some hosts give the position as
// time:beat, others only as time:bar and time:barBeat. LV2 counts those
// beats in units of time:beatUnit; everything here is turned into quarter
// notes, the unit the processor's beat clock works in. The tempo,
// time:beatsPerMinute, comes in quarter notes a minute, as hosts show and
// send it.
//
// No LV2 types here: the entry point parses the atoms into PositionUpdate.
// Nothing allocates; every call is real-time safe.
#pragma once

#include <cstdint>
#include <optional>

namespace bulta::lv2
{
// One time:Position object as the host sent it; a field is empty when the
// object did not carry it (or carried it in a type that is not a number).
struct PositionUpdate
{
    std::optional<double> speed;          // time:speed, 1 = rolling, 0 = stopped
    std::optional<double> beat;           // time:beat, running beats of beatUnit
    std::optional<double> bar;            // time:bar, counted from 0
    std::optional<double> barBeat;        // time:barBeat, beats into the bar
    std::optional<double> beatUnit;       // time:beatUnit, 4 = quarter note
    std::optional<double> beatsPerBar;    // time:beatsPerBar
    std::optional<double> beatsPerMinute; // time:beatsPerMinute, quarter notes a minute
    std::optional<std::int64_t> frame;    // time:frame
};

// The transport at the present sample, as the processor's play head reports
// it: what a VST3 host would say for a block starting here.
struct TransportNow
{
    bool playing = false; // rolling forward, so the beats run
    double ppq = 0.0;     // position in quarter notes
    double bpm = 120.0;   // quarter notes per minute as they pass (tempo × speed)
    double beatsPerBar = 4.0;
    int beatUnit = 4;
    // The host's sample position (time:frame), carried on (after a move the
    // host gave none for, counted on from the last one).
    std::int64_t frame = 0;
};

class HostTransport
{
public:
    // Limits of a sound update; anything beyond them is not a transport a
    // host can mean, and the whole update is ignored.
    static constexpr double kMaxPpq = 1099511627776.0; // 2^40 quarter notes
    static constexpr double kMaxBpm = 1000.0;          // quarter notes per minute
    static constexpr double kMaxSpeed = 16.0;
    static constexpr double kMaxBeatUnit = 64.0;
    static constexpr double kMaxBeatsPerBar = 256.0;

    explicit HostTransport (double sampleRate = 48000.0) noexcept;

    // Applies an update at the present sample. An update that is not sound
    // (a field not finite or beyond the limits, a negative bar, a tempo of 0)
    // changes nothing and returns false. A field the update leaves out keeps
    // its last value; one never given keeps its default (tempo 120, 4/4,
    // stopped); the position itself comes from time:beat, else from time:bar
    // and time:barBeat, else it carries on from where it is. An update
    // for a transport that simply rolled on (its time:frame where the carried
    // one is, the same tempo, speed and metre) leaves the carried position
    // standing, however the host rounded the one it reports.
    bool apply (const PositionUpdate& update) noexcept;

    // Whether applying the update now would move the beats: a start or stop,
    // another tempo or speed, or a position away from where the transport
    // has carried on to. An unsound update never moves anything.
    bool wouldMove (const PositionUpdate& update) const noexcept;

    // Carries the transport forward by this many samples.
    void advance (std::int64_t samples) noexcept;

    // The transport at the present sample, or nothing before the host has
    // said where it is (then there are no beats).
    std::optional<TransportNow> now() const noexcept;

private:
    struct State
    {
        bool positioned = false; // a position has been given
        double anchorPpq = 0.0;  // quarter notes at the anchor
        std::int64_t anchorFrame = 0;
        bool frameKnown = false;
        std::int64_t sinceAnchor = 0; // samples since the anchor
        double speed = 0.0;
        double beatsPerMinute = 120.0; // of beatUnit
        double beatUnit = 4.0;
        double beatsPerBar = 4.0;
    };

    // The state an update leads to, or nothing when the update is unsound.
    std::optional<State> applied (const PositionUpdate& update) const noexcept;
    static double quarterBpm (const State& state) noexcept;
    double quarterNotesPerSample (const State& state) const noexcept;
    double ppqOf (const State& state) const noexcept;

    double sampleRate;
    State state;
};
} // namespace bulta::lv2
