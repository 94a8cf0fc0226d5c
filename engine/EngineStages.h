#pragma once

// The stages of one sample that both paths of the voice share: the exact
// path (Engine.cpp) and the fast render loop (EngineRender.cpp). Oscillator
// and shaper, envelopes and sweep, the click's noise source and the mix,
// inline so that each path compiles them into its own loop. For the engine's
// own sources only.

#include "engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

// The AVX2 and FMA build of the render loop exists for x86-64 with GCC or
// Clang; elsewhere render() always runs the plain build.
#if defined(__x86_64__) && defined(__GNUC__)
#define BULTA_WIDE_RENDER 1
#else
#define BULTA_WIDE_RENDER 0
#endif

namespace bulta::voice
{
// Exact equality, on purpose: cached results are reused only for
// bit-identical inputs. NaN never equals anything.
inline bool same (float a, float b) noexcept { return std::equal_to<float>() (a, b); }
} // namespace bulta::voice

namespace bulta
{
inline float Engine::mix (float b, float c) noexcept
{
    // Mix, duck and DC blocker.
    stepDuck();
    const float g = duck.gain;
    const float v = dcBlock.highPass (b + c) * g;
    // With denormals flushed, a decaying DC blocker freezes near 1e-36 (its
    // small updates flush to zero) and would hold that offset forever; states
    // below 1e-30 (-600 dB) are cleared instead, so silence is exactly 0.
    if (std::fabs (dcBlock.s1) < 1.0e-30f && std::fabs (dcBlock.s2) < 1.0e-30f)
        dcBlock.clear();

    // Meters (a fault found after them resets both).
    const float a = std::fabs (b * g);
    peak = a > peak ? a : peak * peakRelease;
    duckDepth = 1.0f - g;
    return v;
}

template <class Maths>
inline void Engine::oscillate (Voiced& out, const Shape& shape) noexcept
{
    constexpr bool shortcuts = Maths::takesShortcuts;
    const float sr = sampleRate;
    // Pitch: n is the note number played (bent), sweep the snap sweep in
    // semitones; f0 is the keytrack frequency (without the sweep), f the
    // oscillator's.
    const float n = env.note (current.octave);
    const float sweep = env.sweepSemitones();
    float f, f0, keytrack;
    double inc;
    if constexpr (shortcuts)
    {
        // The keytrack frequency changes only while the pitch glides, and
        // without a sweep the oscillator runs at that same frequency.
        if (! voice::same (n, cache.keyNote))
        {
            cache.keyNote = n;
            cache.keyFrequency = 440.0f * Maths::exp2Rounded ((n - 69.0f) / 12.0f);
            cache.keyRoot = std::sqrt (cache.keyFrequency / 55.0f);
        }
        f0 = cache.keyFrequency;
        keytrack = cache.keyRoot;
        // Once the sweep is below half a unit in the last place of n,
        // n + sweep rounds to n and the swept frequency is exactly f0.
        f = sweep > 0.0f && ! voice::same (n + sweep, n) ? 440.0f * Maths::exp2Rounded ((n + sweep - 69.0f) / 12.0f) : f0;
        inc = static_cast<double> (f) * quarterPeriod;
    }
    else
    {
        f = 440.0f * Maths::exp2Rounded ((n + sweep - 69.0f) / 12.0f);
        inc = static_cast<double> (f) / (4.0 * static_cast<double> (sr));
        f0 = 440.0f * Maths::exp2Rounded ((n - 69.0f) / 12.0f);
        keytrack = std::sqrt (f0 / 55.0f);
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
    if (! shortcuts || ! voice::same (shape.wave, 0.0f))
    {
        const Vec4 tr = select (p < 0.25f, 4.0f * p, select (p < 0.75f, 2.0f - 4.0f * p, 4.0f * p - 4.0f)); // triangle
        osc = s + shape.wave * (tr - s);
    }
    Vec4 shaped {};
    if constexpr (shortcuts)
    {
        shaped = Maths::sin2pi4 (1.25f * (shape.drive * osc + shape.bias) * 0.159154943f); // angle / 2 pi
    }
    else
    {
        for (int j = 0; j < 4; ++j)
            shaped[j] = Maths::sin (1.25f * (shape.drive * osc[j] + shape.bias));
    }
    shaped -= shape.offset;
    out.osc = osc;
    out.shaped = shaped;
    out.f0 = f0;
    out.keytrack = keytrack;
}

} // namespace bulta
