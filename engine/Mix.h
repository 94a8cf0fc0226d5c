#pragma once

// The mix, written once for both paths of the voice (the exact one in
// Engine.cpp, the render loop in EngineRender.cpp): body and click through
// the 25 Hz DC blocker, times the duck gain, and the two meters. Inline, so
// that each path compiles it into its own loop. For the engine's own sources
// only.

#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace bulta
{
inline float Engine::mix (float b, float c) noexcept
{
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
} // namespace bulta
