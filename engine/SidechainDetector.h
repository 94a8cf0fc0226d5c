#pragma once

#include <cmath>

namespace bulta
{
// Onset detector on the sidechain signal: a fast and a slow envelope of the
// level; an onset is a fast envelope well above the slow one. After firing it
// waits 80 ms. Audio thread only; state carries over from block to block.
struct SidechainDetector
{
    float scFast = 0.0f;   // fast envelope (0.5 ms attack, 10 ms release)
    float scSlow = 0.0f;   // slow envelope (30 ms attack, 150 ms release)
    float scCoef[4] {};    // per-sample factors of the four time constants
    int scHoldoff = 0;     // samples left before the next onset may fire
    int holdoffLength = 0; // 80 ms of host samples

    SidechainDetector() noexcept { prepare (48000.0f, 48000.0); }

    // engineRate sets the envelopes, hostRate the hold-off (both usable rates).
    void prepare (float engineRate, double hostRate) noexcept;

    // Runs over n samples of the two channels (the same pointer twice for a
    // mono sidechain) and calls onKick(i) for each onset at sample i.
    // Non-finite samples count as 0.
    template <class OnKick>
    void process (const float* left, const float* right, int n, OnKick&& onKick) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const float l = std::isfinite (left[i]) ? std::fabs (left[i]) : 0.0f;
            const float r = std::isfinite (right[i]) ? std::fabs (right[i]) : 0.0f;
            const float x = 0.5f * l + 0.5f * r; // never overflows
            scFast = x + (scFast - x) * (x > scFast ? scCoef[0] : scCoef[1]);
            scSlow = x + (scSlow - x) * (x > scSlow ? scCoef[2] : scCoef[3]);

            if (scHoldoff > 0)
            {
                --scHoldoff;
                continue;
            }
            if (scFast > 0.02f && scFast > 2.5f * scSlow + 0.005f)
            {
                onKick (i);
                scHoldoff = holdoffLength;
            }
        }
    }
};
} // namespace bulta
