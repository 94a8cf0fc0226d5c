/*
 * Turns the detector's time constants into per-sample factors and restarts it from silence.
 */
#include "engine/SidechainDetector.h"

#include <cmath>

namespace bulta
{
void SidechainDetector::prepare (float engineRate, double hostRate) noexcept
{
    const float seconds[4] { 0.0005f, 0.01f, 0.03f, 0.15f };
    // The share of the gap left after one sample: 0.5 ms at 48 kHz is 24 samples, so exp(-1/24),
    // about 0.96.
    for (int i = 0; i < 4; ++i)
        scCoef[i] = std::exp (-1.0f / (seconds[i] * engineRate));
    holdoffLength = static_cast<int> (std::floor (0.08 * hostRate));
    scFast = scSlow = 0.0f;
    scHoldoff = 0;
}
} // namespace bulta
