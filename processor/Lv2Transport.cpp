#include "processor/Lv2Transport.h"

#include <cmath>

namespace bulta::lv2
{
namespace
{
    bool finiteWhereGiven (const std::optional<double>& field) noexcept
    {
        return ! field.has_value() || std::isfinite (*field);
    }
} // namespace

HostTransport::HostTransport (double rate) noexcept
    : sampleRate (std::isfinite (rate) && rate > 0.0 ? rate : 48000.0)
{
}

double HostTransport::quarterBpm (const State& s) noexcept
{
    // Hosts send the tempo as they show it, in quarter notes a minute whatever
    // the metre (Ardour's tempo counts its note type, a quarter unless the
    // user changes it; JUCE's hosting sends quarter notes), as the VST3 gets it.
    return s.beatsPerMinute;
}

double HostTransport::quarterNotesPerSample (const State& s) const noexcept
{
    // The same order of operations as a host that computes its position from
    // the sample count, so both land on the same bits.
    return s.speed * (quarterBpm (s) / 60.0 / sampleRate);
}

double HostTransport::ppqOf (const State& s) const noexcept
{
    return s.anchorPpq + static_cast<double> (s.sinceAnchor) * quarterNotesPerSample (s);
}

std::optional<HostTransport::State> HostTransport::applied (const PositionUpdate& u) const noexcept
{
    for (const auto* field : { &u.speed, &u.beat, &u.bar, &u.barBeat, &u.beatUnit, &u.beatsPerBar, &u.beatsPerMinute })
        if (! finiteWhereGiven (*field))
            return std::nullopt;

    State next = state;
    if (u.speed)
    {
        if (std::fabs (*u.speed) > kMaxSpeed)
            return std::nullopt;
        next.speed = *u.speed;
    }
    if (u.beatUnit)
    {
        if (*u.beatUnit < 1.0 || *u.beatUnit > kMaxBeatUnit)
            return std::nullopt;
        next.beatUnit = *u.beatUnit;
    }
    if (u.beatsPerBar)
    {
        if (*u.beatsPerBar <= 0.0 || *u.beatsPerBar > kMaxBeatsPerBar)
            return std::nullopt;
        next.beatsPerBar = *u.beatsPerBar;
    }
    if (u.beatsPerMinute)
    {
        if (*u.beatsPerMinute <= 0.0)
            return std::nullopt;
        next.beatsPerMinute = *u.beatsPerMinute;
    }
    if (quarterBpm (next) > kMaxBpm)
        return std::nullopt;

    // Where the transport is now: given as running beats, as bars and beats,
    // or carried on from the last position.
    double ppq = state.positioned ? ppqOf (state) : 0.0;
    if (u.beat)
    {
        ppq = *u.beat * 4.0 / next.beatUnit;
        next.positioned = true;
    }
    else if (u.bar)
    {
        const double barBeat = u.barBeat.value_or (0.0);
        if (*u.bar < 0.0 || barBeat < 0.0 || barBeat > kMaxBeatsPerBar)
            return std::nullopt;
        ppq = (*u.bar * next.beatsPerBar + barBeat) * 4.0 / next.beatUnit;
        next.positioned = true;
    }
    if (! std::isfinite (ppq) || std::fabs (ppq) > kMaxPpq)
        return std::nullopt;

    // time:frame is the transport's position in samples: an update at the
    // frame the transport has rolled on to, at the same tempo, speed and
    // metre, reports where the carried position already is. Hosts report it
    // rounded (Ardour to 1/1920 quarter note), and Ardour 7 counts the
    // fraction of time:barBeat in quarter notes even when the beat unit is
    // another, so the carried position stands.
    const auto carriedFrame = state.anchorFrame + std::llround (static_cast<double> (state.sinceAnchor) * state.speed);
    const auto same = [] (double a, double b) { return ! (a < b || a > b); };
    const bool rolledOn = state.positioned && state.frameKnown && u.frame == carriedFrame
                          && same (next.speed, state.speed) && same (quarterBpm (next), quarterBpm (state))
                          && same (next.beatUnit, state.beatUnit) && same (next.beatsPerBar, state.beatsPerBar);
    if (rolledOn)
        return state;

    // The sample position: the host's, or carried on, or (after a move the
    // host gave no sample position for) unknown.
    next.anchorFrame = u.frame.value_or (carriedFrame);
    next.frameKnown = u.frame.has_value() || (state.frameKnown && ! u.beat && ! u.bar);
    next.anchorPpq = ppq;
    next.sinceAnchor = 0;
    return next;
}

bool HostTransport::apply (const PositionUpdate& update) noexcept
{
    const auto next = applied (update);
    if (next)
        state = *next;
    return next.has_value();
}

bool HostTransport::wouldMove (const PositionUpdate& update) const noexcept
{
    const auto next = applied (update);
    if (! next)
        return false;
    const bool wasPlaying = state.positioned && state.speed > 0.0;
    const bool willPlay = next->positioned && next->speed > 0.0;
    if (wasPlaying != willPlay)
        return true;
    if (! willPlay)
        return false; // no beats either way
    const double step = quarterNotesPerSample (*next);
    if (std::fabs (step - quarterNotesPerSample (state)) > 1.0e-12 * step)
        return true; // another tempo or speed
    // A host's position carries rounding; a thousandth of a sample is no move.
    return std::fabs (ppqOf (*next) - ppqOf (state)) > 1.0e-3 * step;
}

void HostTransport::advance (std::int64_t samples) noexcept
{
    if (samples > 0)
        state.sinceAnchor += samples;
}

std::optional<TransportNow> HostTransport::now() const noexcept
{
    if (! state.positioned)
        return std::nullopt;
    TransportNow now;
    now.playing = state.speed > 0.0;
    now.ppq = ppqOf (state);
    now.bpm = quarterBpm (state) * (now.playing ? state.speed : 1.0);
    now.beatsPerBar = state.beatsPerBar;
    now.beatUnit = static_cast<int> (state.beatUnit);
    now.frame = state.anchorFrame + std::llround (static_cast<double> (state.sinceAnchor) * state.speed);
    return now;
}
} // namespace bulta::lv2
