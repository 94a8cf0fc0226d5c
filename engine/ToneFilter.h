#pragma once

#include "engine/Maths.h"
#include "engine/Svf.h"

namespace bulta
{
// The harmonics and the tone filter. The shaped wave above 90 Hz (two
// high-passes) joins the clean wave; the sum runs through a resonant
// low-pass whose cutoff follows the note and is opened by the filter
// envelope, with some of its band-pass added. The coefficients depend on no
// filter state, so coefficients() works them out for several samples at
// once: written once for one sample (V = float: the exact path) and for
// lanes side by side (Vec4, Vec8: the fast path). The filters then run
// sample by sample.
struct ToneFilter
{
    // Each sample's inputs to the coefficients.
    struct Inputs
    {
        const float* cutoffBase; // cutoff before keytrack and envelope, Hz
        const float* keytrack;   // sqrt(f0 / 55)
        const float* f0;         // keytrack frequency, Hz
        const float* envAmount;  // filter envelope depth, octaves
        const float* envLevel;   // filter envelope level, 0 .. 1
        const float* damping;    // k
    };
    // Each sample's coefficients a1, a2, a3.
    struct Coefficients
    {
        float* a1;
        float* a2;
        float* a3;
    };

    void prepare (float rate) noexcept
    {
        sampleRate = rate;
        for (auto& f : harmonics)
            f.setCutoff (std::min (0.45f * rate, 90.0f), rate, 1.414f);
        tone.k = 2.0f;
    }
    void reset() noexcept
    {
        harmonics[0].clear();
        harmonics[1].clear();
        tone.clear();
    }

    // The coefficients of count samples (count: a multiple of the lanes of
    // V); envScale: the share of the envelope depth the velocity gives.
    template <class Maths, class V>
    [[gnu::always_inline]] void coefficients (const Coefficients& out, const Inputs& in, float envScale, int count) const noexcept
    {
        const float highest = 0.45f * sampleRate;
        for (int at = 0; at < count; at += lanesIn<V>)
        {
            const V e = envScale * loadLanes<V> (in.envAmount + at) * loadLanes<V> (in.envLevel + at); // octaves
            V fc = loadLanes<V> (in.cutoffBase + at) * loadLanes<V> (in.keytrack + at) * exp2Of<Maths> (e);
            const V lowest = 2.2f * loadLanes<V> (in.f0 + at);
            fc = lanesMax (lowest, fc);
            fc = lanesMin (fc, V {} + highest);
            fc = lanesMax (fc, V {} + 5.0f);
            const V g = tanOf<Maths> (3.14159265f * fc / sampleRate);
            const auto c = Svf::coefficientsOf (g, loadLanes<V> (in.damping + at));
            storeLanes (out.a1 + at, c.a1);
            storeLanes (out.a2 + at, c.a2);
            storeLanes (out.a3 + at, c.a3);
        }
    }

    // One sample: the clean and the shaped wave in, with the level of the
    // harmonics, the tone filter's damping and coefficients, the band-pass
    // share and the output gain.
    [[gnu::always_inline]] float run (float clean, float shaped, float harmonicsLevel, float k, float a1, float a2, float a3,
                                      float bpMix, float yScale) noexcept
    {
        const float h = harmonics[1].highPass (harmonics[0].highPass (shaped));
        const float x = clean + harmonicsLevel * h;
        tone.k = k;
        tone.a1 = a1;
        tone.a2 = a2;
        tone.a3 = a3;
        float lp, bp;
        tone.run (x, lp, bp);
        return (lp + bpMix * bp) * yScale;
    }

    Svf harmonics[2]; // 90 Hz high-passes on the shaped wave
    Svf tone;         // the resonant low-pass, coefficients per sample
    float sampleRate = 48000.0f;
};
} // namespace bulta
