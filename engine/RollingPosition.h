#pragma once

#include "engine/BeatClock.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace bulta
{
// The quarter-note position of each block of a playing transport.
//
// Hosts round the position they report: Ardour to its tick, 1/1920 quarter
// note (up to 6 samples at 120 BPM and 48 kHz), and the rounding differs from
// block to block, so beats placed from it land a few samples off, each by
// another amount. The host's sample position is exact, and it tells when the
// transport has simply rolled on: the block starts where the last one ended,
// at the same tempo. Then the position is carried on from the last block
// instead (the last position plus its length in quarter notes). Anything else
// (a locate, a loop, a tempo change, a start, a host that gives no sample
// position) takes the host's position as it is, so this never moves a beat
// by more than the host's own rounding.
class RollingPosition
{
public:
    // A carried position farther than this from the host's is not rounding:
    // the host's stands.
    static constexpr double kMaxRounding = 1.0 / 64.0; // quarter notes
    // Closer than this, the host's position is as good as the carried one.
    static constexpr double kExact = 1.0e-6; // quarter notes

    // The position to place the beats of a block of n samples from: the
    // host's quarter notes, tempo and sample position at the block's start.
    double blockStart (double hostPpq, double bpm, std::optional<std::int64_t> hostSample, int n,
                       double sampleRate) noexcept
    {
        // Carried on from where the host's position was last taken, by the
        // samples since, so no rounding adds up however long it rolls.
        const bool rolledOn = rolling && hostSample.has_value() && *hostSample == nextSample
                              && ! (bpm < anchorBpm || bpm > anchorBpm);
        const double carried = rolledOn ? anchorPpq
                                              + static_cast<double> (*hostSample - anchorSample)
                                                    * BeatClock::beatsPerSample (bpm, sampleRate)
                                        : 0.0;
        // A host position that agrees to within kExact is taken as it is (and
        // starts the count afresh): so a tempo the host passes on rounded
        // (JUCE's LV2 wrapper passes a 32-bit float) never adds up either.
        const double off = std::fabs (hostPpq - carried);
        const bool keep = rolledOn && std::isfinite (carried) && off > kExact && off <= kMaxRounding;
        if (! keep && hostSample.has_value())
        {
            anchorPpq = hostPpq;
            anchorSample = *hostSample;
            anchorBpm = bpm;
        }
        rolling = hostSample.has_value();
        if (rolling)
            nextSample = *hostSample + n;
        return keep ? carried : hostPpq;
    }

    // The transport stopped, or gave no position: the next block starts afresh.
    void stop() noexcept { rolling = false; }

private:
    bool rolling = false;
    std::int64_t nextSample = 0;
    double anchorPpq = 0.0;
    std::int64_t anchorSample = 0;
    double anchorBpm = 0.0;
};
} // namespace bulta
