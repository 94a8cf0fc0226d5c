#pragma once

#include "engine/Decimator.h"
#include "engine/HalfBand.h"
#include "engine/Maths.h"
#include "engine/Quality.h"
#include "engine/Svf.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace bulta
{
// The body's source, at four times the sample rate: a sine/triangle mix,
// the fläsk waveshaper sin(1.25 (drive x + bias)) - offset, and the
// decimation: two anti-alias low-passes (0.42 sr) in series on the mixed and
// on the shaped wave, keeping every fourth sub-sample.
//
// Shortcuts with the fast maths (guard: FastMaths.VoiceStaysWithin90dBOfThe-
// ExactFormulas; the phase: Voice.PhaseStaysInRangeForAnyPitchAndRate):
//   - Keytrack cache: f0 and its square root are functions of the note
//     number only, made anew when it changes.
//   - Swept frequency: when n + sweep rounds to n, the swept frequency is
//     exactly f0.
//   - Side-by-side phases: when no wrap falls within the four sub-samples,
//     their phases come straight from the first (rounded differently, not
//     chained).
//   - Wave 0: at wave exactly 0 the mix is the sine itself, the triangle is
//     not made.
//   - Vector shaper: the shaper's sine runs on four lanes (sinLanes, as
//     sin2pi of angle / 2 pi).
//   - Decimator: both anti-alias pairs step four sub-samples in one linear
//     map (engine/Decimator.h); the same arithmetic, rounded differently.
//
// High quality (engine/Quality.h) renders the same waves with band-limited
// corners and decimates them by two half-band filters (engine/HalfBand.h),
// for both maths sets alike. The corners: the triangle's slope turns at
// phase 0.25 (peak) and 0.75 (trough), which folds its harmonics above the
// 4x Nyquist back into the band. At each corner the mixed wave's slope per
// sub-sample changes by wave x -+8 x increment, and the shaped wave's by
// that times the shaper's slope at the corner (where the mixed wave is +-1
// whatever the mix). Adding that change times the four-point polyBLAMP
// residual (the ramp's difference from a ramp smoothed by the cubic
// B-spline) to the two sub-samples on either side of the corner rounds it
// as a band-limited wave would. The residual reaches two sub-samples before
// the corner, so corners are found ahead with the present increment: the
// part of a correction that falls on the next sample waits in carry. Each
// corner is corrected exactly once; nextCorner says which comes next.
struct Oscillator
{
    // What the oscillator and shaper take from the parameters.
    struct Shape
    {
        float wave, drive, bias, offset;
    };
    // One sample's worth: the four sub-samples of the mixed wave and of the
    // shaped wave, the keytrack frequency f0 (Hz) and sqrt(f0 / 55).
    struct Voiced
    {
        Vec4 osc, shaped;
        float f0, keytrack;
    };

    // The rate-bound coefficients; then reset().
    void prepare (float sampleRate) noexcept;
    // Phase 0, anti-alias filters empty (each note start, and silence).
    void reset() noexcept
    {
        phase = 0.0;
        for (auto& f : aaOsc)
            f.clear();
        for (auto& f : aaShaped)
            f.clear();
        halfBand.clear();
        nextCorner = 0.25;
        for (int j = 0; j < 3; ++j)
            carryMixed[j] = carryShaped[j] = 0.0;
        keyNote = -1.0e30f;
    }

    // The four sub-samples of one sample at the note number n (bent) swept
    // by sweep semitones.
    template <class Maths>
    [[gnu::always_inline]] void run (Voiced& out, float n, float sweep, const Shape& shape, float sampleRate) noexcept
    {
        constexpr bool shortcuts = Maths::takesShortcuts;
        const float sr = sampleRate;
        // f0 is the keytrack frequency (without the sweep), f the oscillator's.
        float f, f0, keytrack;
        double inc;
        if constexpr (shortcuts)
        {
            // The keytrack frequency changes only while the pitch glides, and
            // without a sweep the oscillator runs at that same frequency.
            if (! same (n, keyNote))
            {
                keyNote = n;
                keyFrequency = frequencyOf<Maths> (n);
                keyRoot = keytrackOf (keyFrequency);
            }
            f0 = keyFrequency;
            keytrack = keyRoot;
            // Once the sweep is below half a unit in the last place of n,
            // n + sweep rounds to n and the swept frequency is exactly f0.
            f = sweep > 0.0f && ! same (n + sweep, n) ? frequencyOf<Maths> (n + sweep) : f0;
            inc = static_cast<double> (f) * quarterPeriod;
        }
        else
        {
            f = frequencyOf<Maths> (n + sweep);
            inc = static_cast<double> (f) / (4.0 * static_cast<double> (sr));
            f0 = frequencyOf<Maths> (n);
            keytrack = keytrackOf (f0);
        }

        // Oscillator and shaper at 4x rate (the decimation keeps every fourth
        // sub-sample).
        const double before = phase;
        Vec4 p {};
        const double last = phase + 4.0 * inc;
        if (shortcuts && last < 1.0)
        {
            // No wrap within these four: each sub-sample phase straight from
            // the first (side by side, rounded once instead of in a chain).
            using Vec2d = double __attribute__ ((vector_size (16)));
            const Vec2d lo = phase + Vec2d { 1.0, 2.0 } * inc;
            const Vec2d hi = phase + Vec2d { 3.0, 4.0 } * inc;
            p = Vec4 { static_cast<float> (lo[0]), static_cast<float> (lo[1]), static_cast<float> (hi[0]), static_cast<float> (hi[1]) };
            phase = last;
        }
        else
        {
            for (int j = 0; j < 4; ++j)
            {
                phase += inc;
                if (phase >= 1.0)
                    phase -= std::floor (phase); // stays in 0..1 whatever the increment
                p[j] = static_cast<float> (phase);
            }
        }
        // The four sub-samples side by side.
        const Vec4 s = Maths::sin2pi4 (p);
        Vec4 osc = s; // at wave 0 (exactly) the mix is the sine itself
        if (! shortcuts || ! same (shape.wave, 0.0f))
        {
            const Vec4 tr = select (p < 0.25f, 4.0f * p, select (p < 0.75f, 2.0f - 4.0f * p, 4.0f * p - 4.0f)); // triangle
            osc = s + shape.wave * (tr - s);
        }
        Vec4 shaped = Maths::sin4 (1.25f * (shape.drive * osc + shape.bias)) - shape.offset;
        if (quality == Quality::high)
            roundCorners (osc, shaped, before, inc, shape);
        out.osc = osc;
        out.shaped = shaped;
        out.f0 = f0;
        out.keytrack = keytrack;
    }

    // The sub-samples through the anti-alias pairs: the last sub-step's
    // low-pass outputs of the mixed and the shaped wave. wide: where eight
    // lanes are one instruction, both pairs step side by side.
    template <class Maths, bool wide>
    [[gnu::always_inline]] void decimate (const Voiced& v, float& clean, float& shaped) noexcept
    {
        if (quality == Quality::high)
            halfBand.run (v.osc, v.shaped, clean, shaped);
        else if constexpr (! Maths::takesShortcuts)
        {
            for (int j = 0; j < 4; ++j)
            {
                clean = aaOsc[1].lowPass (aaOsc[0].lowPass (v.osc[j]));
                shaped = aaShaped[1].lowPass (aaShaped[0].lowPass (v.shaped[j]));
            }
        }
        else if constexpr (wide)
            decimator.stepBoth (aaOsc, v.osc, aaShaped, v.shaped, clean, shaped);
        else
        {
            clean = decimator.step (aaOsc, v.osc);
            shaped = decimator.step (aaShaped, v.shaped);
        }
    }

    // The quality the body renders with; reset() clears the states of both.
    void setQuality (Quality q) noexcept { quality = q; }
    Quality quality = Quality::normal;

    double phase = 0.0;  // 0 <= phase < 1
    Svf aaOsc[2];        // anti-alias low-passes of the mixed wave
    Svf aaShaped[2];     // anti-alias low-passes of the shaped wave
    Decimator decimator; // both pairs as one four-sub-sample step (fast maths)
    HalfBand halfBand;   // high quality: the decimation of both waves
    // High quality: the corner the phase meets next (0.25 or 0.75), and the
    // corrections of the next sample's first three sub-samples.
    double nextCorner = 0.25;
    double carryMixed[3] {}, carryShaped[3] {};
    // Corners are rounded up to this increment per sub-sample (a fundamental
    // of an eighth of the rate): within six sub-samples there is then at
    // most one corner. Above it the triangle's harmonics lie above the band
    // but for the fundamental itself.
    static constexpr double kHighestCornerStep = 1.0 / 32.0;
    double quarterPeriod = 1.0 / 192000.0; // 1 / (4 sampleRate), s
    // The keytrack cache (fast maths): note number, f0, sqrt(f0 / 55).
    float keyNote = -1.0e30f;
    float keyFrequency = 0.0f;
    float keyRoot = 0.0f;

    // The four-point polyBLAMP residual at x sub-samples from a corner: a
    // unit change of slope, smoothed by the cubic B-spline, minus the sharp
    // one. Even, 7/30 at the corner, 0 from two sub-samples away.
    static double blampResidual (double x) noexcept
    {
        x = std::abs (x);
        if (x >= 2.0)
            return 0.0;
        if (x >= 1.0)
        {
            const double u = 2.0 - x;
            return u * u * u * u * u / 120.0;
        }
        const double x2 = x * x;
        return 7.0 / 30.0 - x / 2.0 + x2 / 3.0 - x2 * x2 / 12.0 + x2 * x2 * x / 40.0;
    }

private:
    // High quality: rounds the corners of this sample's sub-samples (phase
    // before them, increment inc) and of the next sample's first three. A
    // corner is found while it lies fewer than six sub-samples ahead, so its
    // first sub-sample is still to come and its last lies at most seven
    // ahead.
    [[gnu::always_inline]] void roundCorners (Vec4& mixed, Vec4& shaped, double before, double inc, const Shape& shape) noexcept
    {
        // Sub-samples 1 .. 4 are this sample's, 5 .. 7 the next one's.
        double addMixed[7] { carryMixed[0], carryMixed[1], carryMixed[2], 0.0, 0.0, 0.0, 0.0 };
        double addShaped[7] { carryShaped[0], carryShaped[1], carryShaped[2], 0.0, 0.0, 0.0, 0.0 };
        if (inc > 0.0 && inc <= kHighestCornerStep)
        {
            for (int corners = 0; corners < 2; ++corners)
            {
                // How far ahead the next corner lies, in phase (-0.25 .. 0.75)
                // and in sub-samples from the phase before this sample's.
                double ahead = nextCorner - before;
                ahead -= std::floor (ahead + 0.25);
                if (ahead >= 6.0 * inc)
                    break;
                const bool peak = nextCorner < 0.5;
                const double at = ahead / inc;
                const double mixedTurn = static_cast<double> (shape.wave) * (peak ? -8.0 : 8.0) * inc;
                const double d = shape.drive, top = peak ? 1.0 : -1.0;
                const double shaperSlope = 1.25 * d * std::cos (1.25 * (d * top + static_cast<double> (shape.bias)));
                const int from = std::max (1, static_cast<int> (std::ceil (at - 2.0)));
                const int to = std::min (7, static_cast<int> (std::floor (at + 2.0)));
                for (int k = from; k <= to; ++k)
                {
                    const double r = blampResidual (k - at);
                    addMixed[k - 1] += mixedTurn * r;
                    addShaped[k - 1] += mixedTurn * shaperSlope * r;
                }
                nextCorner = peak ? 0.75 : 0.25;
            }
        }
        else
        {
            // No rounding at this pitch: the corner ahead of the new phase
            // comes next.
            nextCorner = (phase < 0.25 || phase >= 0.75) ? 0.25 : 0.75;
        }
        for (int j = 0; j < 4; ++j)
        {
            mixed[j] += static_cast<float> (addMixed[j]);
            shaped[j] += static_cast<float> (addShaped[j]);
        }
        for (int j = 0; j < 3; ++j)
        {
            carryMixed[j] = addMixed[4 + j];
            carryShaped[j] = addShaped[4 + j];
        }
    }

    // The frequency of the (bent, swept) note number n, Hz, and the keytrack
    // factor of a frequency, sqrt(f0 / 55).
    template <class Maths>
    static float frequencyOf (float n) noexcept
    {
        return 440.0f * Maths::exp2Rounded ((n - 69.0f) / 12.0f);
    }
    static float keytrackOf (float f0) noexcept { return std::sqrt (f0 / 55.0f); }

    // Exact equality, on purpose: a cached result is reused only for the
    // bit-identical input. NaN never equals anything.
    static bool same (float a, float b) noexcept { return std::equal_to<float>() (a, b); }
};
} // namespace bulta
