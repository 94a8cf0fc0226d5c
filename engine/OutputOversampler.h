#pragma once

#include "engine/HalfBand.h"

#include <algorithm>
#include <array>

namespace bulta
{
// The high-quality voice runs its output stage (stress saturation, output
// gain, fault check, soft clip) at four times the rate, so that the
// saturation's harmonics above the band are filtered out instead of folding
// back into it: each mixed sample goes up by the half-band filters of
// HalfBand in reverse order (1x to 2x with the steep stage, 2x to 4x with
// the wide one), through the output stage, and down again as the body does.
// Up, each stage's two chains take the same input and give the two output
// samples in turn (A0 the earlier); down is a HalfBand of its own, on the
// mixed wave's lanes (its shaped lanes stay at 0). The filters add
// no latency; their group delay at low frequencies is 4.2 samples at the
// rate, both directions together (Quality.HighShiftsTheOutputByAFewSamplesAtMost).
struct OutputOversampler
{
    using Section = HalfBand::Section;
    std::array<Section, HalfBand::kStage2 / 2> up1 {}; // 1x -> 2x
    std::array<Section, HalfBand::kStage1 / 2> up2 {}; // 2x -> 4x
    HalfBand downsampler;                              // 4x -> 1x

    void prepare() noexcept
    {
        const auto steep = HalfBand::design<HalfBand::kStage2> (HalfBand::kStage2Transition);
        const auto wide = HalfBand::design<HalfBand::kStage1> (HalfBand::kStage1Transition);
        HalfBand::setCoefficients (up1, steep);
        HalfBand::setCoefficients (up2, wide);
        downsampler.prepare();
        clear();
    }

    void clear() noexcept
    {
        HalfBand::clear (up1);
        HalfBand::clear (up2);
        downsampler.clear();
    }

    // One sample x to four sub-samples at four times the rate.
    [[gnu::always_inline]] void up (float x, float* out) noexcept
    {
        const Vec4 twice = HalfBand::through (up1, Vec4 { x, x, 0.0f, 0.0f });
        const Vec4 first = HalfBand::through (up2, Vec4 { twice[0], twice[0], 0.0f, 0.0f });
        const Vec4 second = HalfBand::through (up2, Vec4 { twice[1], twice[1], 0.0f, 0.0f });
        out[0] = first[0];
        out[1] = first[1];
        out[2] = second[0];
        out[3] = second[1];
    }

    // Four sub-samples back to one sample, within +-1: the filters ring at
    // the soft clipper's ceiling (a top clipped hard, a high note driven
    // into it, rings up to a quarter above it), and the output must never
    // pass +-1, as in Normal. Below the ceiling the limit never acts.
    [[gnu::always_inline]] float down (const float* in) noexcept
    {
        float y, none;
        downsampler.run (Vec4 { in[0], in[1], in[2], in[3] }, Vec4 {}, y, none);
        return std::min (std::max (y, -1.0f), 1.0f);
    }
};
} // namespace bulta
