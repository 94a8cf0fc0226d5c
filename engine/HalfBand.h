#pragma once

#include "engine/Lanes.h"

#include <array>
#include <cstddef>

namespace bulta
{
// The decimation of the high-quality body: the mixed and the shaped wave
// from four times the rate to twice (stage 1) and to the rate (stage 2),
// each by a half-band low-pass made of two chains of first-order all-passes
// (the polyphase form: each all-pass runs at the lower rate, on every other
// input sample). H(z) = (A0(z^2) + z^-1 A1(z^2)) / 2 with
// A(z) = (c + z^-1) / (1 + c z^-1) per coefficient c; the coefficients come
// from the elliptic half-band design and alternate between A0 and A1.
//
//   stage  rate in  coefficients  pass band up to     stop band from     rejection
//   1      4x       4             0.15 x rate in      0.35 x rate in     100 dB
//   2      2x       8             0.227 x rate in     0.273 x rate in    103 dB
//
// Stage 2 at 44.1 kHz: flat to 20.0 kHz, 103 dB down from 24.1 kHz, the
// lowest frequency that folds back to 20 kHz. Stage 1 rejects, far above the
// band, what would fold into stage 2's pass and transition bands. Both
// (IIR) filters add no latency; their group delay at low frequencies is 2.5
// samples at the rate, against 1.0 for Normal's anti-alias pairs
// (Quality.HighShiftsTheOutputByAFewSamplesAtMost).
//
// The four lanes of a stage are {mixed A0, mixed A1, shaped A0, shaped A1}:
// the two waves and the two chains of each step side by side, with the
// same arithmetic per lane for the exact and the fast maths.
struct HalfBand
{
    static constexpr std::size_t kStage1 = 4, kStage2 = 8; // coefficients
    static constexpr double kStage1Transition = 0.2;       // width of the transition band / rate in
    static constexpr double kStage2Transition = 0.0455;

    // The elliptic half-band design: n coefficients for a transition band
    // transition wide (a share of the input rate, centred on a quarter of
    // it). The rejection grows with n and with the width.
    template <std::size_t n>
    static std::array<double, n> design (double transition) noexcept;

    // One chain's section for each lane: its coefficient, and its last input
    // and output.
    struct Section
    {
        Vec4 c {}, x1 {}, y1 {};
    };
    std::array<Section, kStage1 / 2> stage1 {};
    std::array<Section, kStage2 / 2> stage2 {};

    // The coefficients (the rate does not change them).
    void prepare() noexcept;
    void clear() noexcept;
    // Sets each section's coefficients: {c0, c1, c0, c1} from the design's
    // coefficients in pairs, one for each chain.
    template <std::size_t count, std::size_t n>
    static void setCoefficients (std::array<Section, count>& chain, const std::array<double, n>& c) noexcept
    {
        static_assert (n == 2 * count, "each section holds one coefficient of each chain");
        for (std::size_t i = 0; i < count; ++i)
        {
            const auto a0 = static_cast<float> (c[2 * i]), a1 = static_cast<float> (c[2 * i + 1]);
            chain[i].c = Vec4 { a0, a1, a0, a1 };
        }
    }
    template <std::size_t count>
    static void clear (std::array<Section, count>& chain) noexcept
    {
        for (auto& f : chain)
            f.x1 = f.y1 = Vec4 {};
    }

    // The four sub-samples of the mixed wave m and of the shaped wave s down
    // to one sample of each.
    [[gnu::always_inline]] void run (Vec4 m, Vec4 s, float& mixed, float& shaped) noexcept
    {
        // Stage 1, two samples at twice the rate: A0 takes the later of each
        // pair, A1 the earlier.
        const Vec4 first = halve (through (stage1, Vec4 { m[1], m[0], s[1], s[0] }));
        const Vec4 second = halve (through (stage1, Vec4 { m[3], m[2], s[3], s[2] }));
        // first and second are {mixed, -, shaped, -} after halve().
        const Vec4 out = halve (through (stage2, Vec4 { second[0], first[0], second[2], first[2] }));
        mixed = out[0];
        shaped = out[2];
    }

    // The all-pass sections of one chain in turn, all lanes at once:
    // y = c (x - y1) + x1.
    template <std::size_t count>
    [[gnu::always_inline]] static Vec4 through (std::array<Section, count>& chain, Vec4 x) noexcept
    {
        for (auto& f : chain)
        {
            const Vec4 y = f.c * (x - f.y1) + f.x1;
            f.x1 = x;
            f.y1 = y;
            x = y;
        }
        return x;
    }
    // (A0 + A1) / 2 of each wave, in lanes 0 and 2.
    [[gnu::always_inline]] static Vec4 halve (Vec4 v) noexcept
    {
        return 0.5f * (v + __builtin_shufflevector (v, v, 1, 0, 3, 2));
    }
};
} // namespace bulta
