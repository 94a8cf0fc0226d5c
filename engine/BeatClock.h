#pragma once

#include <cmath>

namespace bulta
{
// Sample positions of the quarter notes inside one block of a playing
// transport, from the host's position (quarter notes, at the block's first
// sample) and tempo. Double precision throughout.
//
// A beat belongs to the sample its exact position falls in, or to the next
// sample when it lies within 1e-6 samples below it: host positions carry
// rounding error, and this keeps each beat on one sample, fired exactly once,
// however the transport is split into blocks. At most one beat per sample.
struct BeatClock
{
    static constexpr double kTolerance = 1.0e-6;               // samples
    static constexpr double kMaxPosition = 4503599627370496.0; // 2^52 quarter notes

    // Calls onBeat(i), i in 0 .. n-1 ascending, for each beat of the block.
    // bpm that is not finite or not positive counts as 120; a position that is
    // not finite or beyond 2^52 quarter notes gives no beats.
    template <class OnBeat>
    static void forEachBeat (double ppq, double bpm, double sampleRate, int n, OnBeat&& onBeat) noexcept;

    // Quarter notes per sample for the tempo (120 BPM when unusable); 0 when
    // the rate is unusable.
    static double beatsPerSample (double bpm, double sampleRate) noexcept;
};
inline double BeatClock::beatsPerSample (double bpm, double sampleRate) noexcept
{
    const double beatsPerSecond = (std::isfinite (bpm) && bpm > 0.0) ? bpm / 60.0 : 2.0;
    const double t = beatsPerSecond / sampleRate;
    return (std::isfinite (t) && t > 0.0) ? t : 0.0;
}

template <class OnBeat>
void BeatClock::forEachBeat (double ppq, double bpm, double sampleRate, int n, OnBeat&& onBeat) noexcept
{
    if (n <= 0 || ! std::isfinite (ppq) || std::fabs (ppq) > kMaxPosition)
        return;
    const double t = beatsPerSample (bpm, sampleRate);
    if (t <= 0.0)
        return;

    if (t >= 1.0)
    {
        // A beat or more in every sample.
        for (int i = 0; i < n; ++i)
            onBeat (i);
        return;
    }

    const double length = static_cast<double> (n);
    int last = -1;
    double u = std::ceil (ppq - kTolerance * t); // first candidate quarter note
    // Each pass either fires a beat on a later sample or moves past a beat
    // that belongs to the previous block, so n + 2 passes always suffice.
    for (int pass = 0; pass < n + 2; ++pass)
    {
        const double position = (u - ppq) / t + kTolerance; // samples from the block start
        if (! (position < length))
            return; // at or beyond the end (or not a number): the next block's
        const double w = std::floor (position);
        if (w < 0.0 || w <= last)
        {
            u += 1.0; // before the block (the previous one fired it) or on a sample already fired
            continue;
        }
        last = static_cast<int> (w); // 0 .. n-1
        onBeat (last);
        // The next beat on a later sample: skips beats that would share this one.
        const double next = std::ceil (ppq + (w + 1.0 - kTolerance) * t);
        u = next > u + 1.0 ? next : u + 1.0;
    }
}
} // namespace bulta
