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

} // namespace bulta
