#pragma once

// The mix, written once for both paths of the voice (the exact one in
// Engine.cpp, the render loop in EngineRender.cpp): body and click through
// the 25 Hz DC blocker, times the duck gain, and the two meters. Inline, so
// that each path compiles it into its own loop.

#include "engine/Svf.h"

#include <cmath>

namespace bulta
{
// The DC blocker and the meters the mix drives; the voice owns one.
struct Mix
{
    Svf dcBlock;              // 25 Hz high-pass on the mix
    float peak = 0.0f;        // peak follower of the ducked body (meter)
    float duckDepth = 0.0f;   // 1 - the duck gain (meter)
    float peakRelease = 0.0f; // 150 ms

    void prepare (float rate) noexcept
    {
        dcBlock.setCutoff (std::min (0.45f * rate, 25.0f), rate, 1.414f);
        peakRelease = std::exp (-1.0f / (0.15f * rate));
    }

    // Clears the DC blocker and the meters.
    void reset() noexcept
    {
        dcBlock.clear();
        peak = 0.0f;
        duckDepth = 0.0f;
    }

    // One sample: body b and click c, ducked by gain g, through the DC
    // blocker; the meters follow the ducked body and the duck.
    [[gnu::always_inline]] float process (float b, float c, float g) noexcept
    {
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
};
} // namespace bulta
