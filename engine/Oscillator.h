#pragma once

#include "engine/Decimator.h"
#include "engine/Maths.h"
#include "engine/Quality.h"
#include "engine/Svf.h"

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
        const Vec4 shaped = Maths::sin4 (1.25f * (shape.drive * osc + shape.bias)) - shape.offset;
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
        if constexpr (! Maths::takesShortcuts)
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

    double phase = 0.0;                    // 0 <= phase < 1
    Svf aaOsc[2];                          // anti-alias low-passes of the mixed wave
    Svf aaShaped[2];                       // anti-alias low-passes of the shaped wave
    Decimator decimator;                   // both pairs as one four-sub-sample step (fast maths)
    double quarterPeriod = 1.0 / 192000.0; // 1 / (4 sampleRate), s
    // The keytrack cache (fast maths): note number, f0, sqrt(f0 / 55).
    float keyNote = -1.0e30f;
    float keyFrequency = 0.0f;
    float keyRoot = 0.0f;

private:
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
