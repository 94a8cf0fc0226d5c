#pragma once

#include <algorithm>
#include <cmath>
#include <functional>

namespace bulta
{
// The duck envelope: a 2 ms linear dip to the gain 1 - depth, a hold, and an
// exponential return to 1; the hold and the return grow with the depth. The
// voice multiplies its mix by gain. One sample per step(), the same for the
// exact and the fast path.
struct Duck
{
    enum class Stage
    {
        idle,
        attack,
        hold,
        release
    };

    // Starts (or restarts from the present gain) a duck of the given depth,
    // 0 .. 1; below 0.001 (or NaN) nothing happens.
    void start (float depth, float sampleRate) noexcept
    {
        const float d = std::min (depth, 1.0f);
        if (! (d >= 0.001f))
            return;
        const float sr = sampleRate;
        floor = 1.0f - d;
        attackLeft = std::max (static_cast<int> (0.002f * sr), 1);
        attackStep = (gain - floor) / static_cast<float> (attackLeft);
        holdLeft = static_cast<int> ((0.008f + 0.07f * d) * sr);
        releaseCoef = std::exp (-1.0f / ((0.015f + 0.09f * d) * sr));
        stage = Stage::attack;
    }

    // One sample of the envelope.
    void step() noexcept
    {
        switch (stage)
        {
            case Stage::attack:
                gain -= attackStep;
                if (attackLeft-- <= 1)
                {
                    gain = floor;
                    stage = Stage::hold;
                }
                break;
            case Stage::hold:
                if (holdLeft-- < 2)
                    stage = Stage::release;
                break;
            case Stage::release:
                gain = 1.0f - (1.0f - gain) * releaseCoef;
                if (gain > 0.9995f)
                {
                    gain = 1.0f;
                    stage = Stage::idle;
                }
                break;
            case Stage::idle:
                break;
        }
    }

    void reset() noexcept
    {
        stage = Stage::idle;
        gain = 1.0f;
    }

    // True when no duck runs and the gain is back at exactly 1.
    bool atRest() const noexcept { return stage == Stage::idle && std::equal_to<float>() (gain, 1.0f); }

    Stage stage = Stage::idle;
    float gain = 1.0f;        // applied to the mix; 1 = no ducking
    float floor = 1.0f;       // gain reached at the end of the attack
    float attackStep = 0.0f;  // per-sample fall during the attack
    float releaseCoef = 0.0f; // per-sample factor of 1 - gain during the release
    int attackLeft = 0;       // samples left in the attack
    int holdLeft = 0;         // samples left in the hold
};
} // namespace bulta
