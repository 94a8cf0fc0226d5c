#pragma once

#include "engine/Maths.h"

#include <limits>

namespace bulta
{
// The output stage after the mix: stress saturation, output gain, the fault
// check and the soft clip. It keeps no state, so it is written once for one
// sample (V = float: the exact path) and for lanes of samples side by side
// (Vec4, Vec8: the fast path), with either maths set.
struct OutputStage
{
    // Finishes count samples in place (count: a multiple of the lanes of V),
    // with each sample's stress band sHi (0 .. 1) and output gain. Returns
    // the first sample that fails the fault check (infinite or NaN after the
    // gain), or count; a failing sample is for the caller to replace.
    template <class Maths, class V>
    [[gnu::always_inline]] static int run (float* samples, const float* sHi, const float* outGain, int count) noexcept
    {
        int fault = count;
        for (int at = 0; at < count; at += lanesIn<V>)
        {
            const V v = saturate<Maths> (loadLanes<V> (samples + at), loadLanes<V> (sHi + at)) * loadLanes<V> (outGain + at);
            // The fault check comes before the clipper, which would turn an
            // infinity into a full-scale sample.
            const auto finite = absolute (v) <= std::numeric_limits<float>::max();
            if (fault == count && ! allLanes (finite))
                fault = at + firstLaneUnset (finite);
            storeLanes (samples + at, softClip<Maths> (v));
        }
        return fault;
    }

    // tanh saturation, as much as stress is in its upper band.
    template <class Maths, class V>
    [[gnu::always_inline]] static V saturate (V v, V sHi) noexcept
    {
        if (anyLane (sHi > 0.0f))
        {
            const V saturated = v + (tanhOf<Maths> ((1.0f + 2.0f * sHi) * v) / (1.0f + 0.4f * sHi) - v) * sHi;
            v = sHi > 0.0f ? saturated : v;
        }
        return v;
    }

    // Above 0.7 a tanh knee: the magnitude never exceeds 1.
    template <class Maths, class V>
    [[gnu::always_inline]] static V softClip (V v) noexcept
    {
        const V av = absolute (v);
        if (anyLane (av > 0.7f))
        {
            const V clipped = withSignOf (0.7f + 0.3f * tanhOf<Maths> ((av - 0.7f) / 0.3f), v);
            v = av > 0.7f ? clipped : v;
        }
        return v;
    }
};
} // namespace bulta
