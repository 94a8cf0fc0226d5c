#include "engine/HalfBand.h"

#include <cmath>
#include <numbers>

namespace bulta
{
namespace
{
    // The elliptic half-band design (Valenzuela and Constantinides' polyphase
    // all-pass form): the selectivity k of the transition band, the nome q of
    // its elliptic modulus, then each coefficient from the theta series of
    // the elliptic function at its pole. The series fall as q^(i^2); q is at
    // most about 0.05 for the transitions used here, so a dozen terms reach
    // the precision of a double.
    struct Modulus
    {
        double k, q;
    };

    Modulus modulusOf (double transition) noexcept
    {
        double k = std::tan ((1.0 - 2.0 * transition) * std::numbers::pi / 4.0);
        k *= k;
        const double root = std::pow (1.0 - k * k, 0.25);
        const double e = 0.5 * (1.0 - root) / (1.0 + root);
        const double e4 = e * e * e * e;
        return { k, e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4))) };
    }

    double coefficientOf (int index, const Modulus& m, int order) noexcept
    {
        const double c = index + 1;
        constexpr int kTerms = 16;
        double num = 0.0, den = 0.0;
        for (int i = 0; i < kTerms; ++i)
        {
            const double sign = (i % 2 == 0) ? 1.0 : -1.0;
            num += sign * std::pow (m.q, i * (i + 1)) * std::sin ((2 * i + 1) * c * std::numbers::pi / order);
            if (i > 0)
                den += sign * std::pow (m.q, i * i) * std::cos (2 * i * c * std::numbers::pi / order);
        }
        const double w = num * std::pow (m.q, 0.25) / (den + 0.5);
        const double w2 = w * w;
        const double x = std::sqrt ((1.0 - w2 * m.k) * (1.0 - w2 / m.k)) / (1.0 + w2);
        return (1.0 - x) / (1.0 + x);
    }

} // namespace

template <std::size_t n>
std::array<double, n> HalfBand::design (double transition) noexcept
{
    const auto m = modulusOf (transition);
    constexpr int order = 2 * static_cast<int> (n) + 1;
    std::array<double, n> c {};
    for (std::size_t i = 0; i < n; ++i)
        c[i] = coefficientOf (static_cast<int> (i), m, order);
    return c;
}

template std::array<double, HalfBand::kStage1> HalfBand::design<HalfBand::kStage1> (double) noexcept;
template std::array<double, HalfBand::kStage2> HalfBand::design<HalfBand::kStage2> (double) noexcept;

void HalfBand::prepare() noexcept
{
    setCoefficients (stage1, design<kStage1> (kStage1Transition));
    setCoefficients (stage2, design<kStage2> (kStage2Transition));
    clear();
}

void HalfBand::clear() noexcept
{
    clear (stage1);
    clear (stage2);
}
} // namespace bulta
