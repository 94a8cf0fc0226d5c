/*
 * Sets up the morphed material, filter, level and length that Click::run() then plays from,
 * replacing any click still running.
 */
#include "engine/Click.h"

#include <algorithm>

namespace bulta
{
void Click::start (float material, float amount, float tight, float sHi, float noteVelocity, float sampleRate) noexcept
{
    // Position among the materials; not finite or below 0 plays row 0.
    const float h = material >= 0.0f ? 3.0f * std::min (material, 1.0f) : 0.0f;
    // Capped at 2 so row i + 1 exists: material 1 gives h = 3, i = 2, f = 1, which lands on row 3.
    const int i = std::min (static_cast<int> (h), 2);
    const float f = h - static_cast<float> (i);
    for (int c = 0; c < 9; ++c)
        mat[c] = kMaterials[i][c] + (kMaterials[i + 1][c] - kMaterials[i][c]) * f;

    const float sr = sampleRate;
    noiseFilter.setCutoff (mat[noiseCutoff], sr, 1.2f);
    noiseFilter.clear();

    gain = 0.4f * amount * (0.3f + 0.7f * noteVelocity) * (1.0f - 0.55f * tight);
    drive = sHi;
    pos = 0;
    len = static_cast<int> (0.025f * sr);
}
} // namespace bulta
