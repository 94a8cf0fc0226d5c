/*
 * Turns time constants into the per-sample factors step() multiplies by: prepare() sets those
 * bound to the rate alone, start() those of each note.
 */
#include "engine/Envelopes.h"

#include <algorithm>
#include <cmath>

namespace bulta
{
void Envelopes::prepare (float sampleRate) noexcept
{
    glideCoef = std::exp (-1.0f / (0.006f * sampleRate));
    bendCoef = std::exp (-1.0f / (0.0005f * sampleRate));
}

void Envelopes::start (float snapT, float velocity, float decayE, float sampleRate) noexcept
{
    const float sr = sampleRate;
    pitch = targetPitch;
    bend = bendTarget; // a note starts at the bent pitch

    stage = Stage::attack;
    // Level is left alone; from 0 at 48 kHz it takes 34 samples.
    attackStep = 1.0f / std::max (0.0007f * sr, 1.0f); // 0.7 ms linear rise from the present level

    sweep = 1.0f;
    sweepDepth = 12.0f * snapT * (0.35f + 0.65f * velocity);
    // Deeper snaps and harder hits fall faster: 7.9 ms with both at 1, 27 ms with both at 0.
    const float tauMs = 4.0f + 20.0f * (1.0f - 0.7f * snapT) * (1.15f - 0.5f * velocity);
    sweepCoef = std::exp (-1.0f / (tauMs * 0.001f * sr));

    filter = 1.0f;
    filterCoef = std::exp (-1.0f / ((0.02f + 0.04f * decayE) * sr));
}
} // namespace bulta
