/*
 * Derives the filter coefficients and phase step scale that run() and decimate() rely on.
 */
#include "engine/Oscillator.h"

#include <initializer_list>

namespace bulta
{
void Oscillator::prepare (float sampleRate) noexcept
{
    const float aaCut = 0.42f * sampleRate;
    for (auto* f : { &aaOsc[0], &aaOsc[1], &aaShaped[0], &aaShaped[1] })
        f->setCutoff (aaCut, 4.0f * sampleRate, 1.414f);
    // After setCutoff only: one map serves both pairs, since all four filters share these
    // coefficients.
    decimator.build (aaOsc[0].a1, aaOsc[0].a2, aaOsc[0].a3);
    halfBand.prepare();
    quarterPeriod = 1.0 / (4.0 * static_cast<double> (sampleRate));
    reset();
}
} // namespace bulta
