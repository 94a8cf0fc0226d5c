#pragma once

#include "engine/Lanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

// The voice relies on strict IEEE arithmetic: the rounding trick below and the
// cached results assume a + b and a * b round exactly as written, and its
// fault handling needs infinities and NaN to exist (isfinite(), NaN never
// equal). -ffast-math and -Ofast, common in plug-in templates, break both:
// the shortcuts' exactness and the silencing of a faulty voice would be lost
// without any warning, so such a build stops here.
#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#error "BULTA must be compiled without -ffast-math, -Ofast or -ffinite-math-only: the voice needs IEEE rounding, infinities and NaN."
#endif

// Two interchangeable sets of the maths functions the voice uses per sample.
// ExactMaths is the standard library and serves as the reference; FastMaths
// replaces it with short polynomials that stay far below audibility (the
// rendered voice differs from the reference by less than -90 dB). The voice
// is rendered with one of them as a template argument.
namespace bulta
{
namespace detail
{
    // Round to nearest (ties to even) with the 1.5 * 2^23 trick; no call and
    // vectorisable. Valid for |x| < 2^22.
    inline float roundNearest (float x) noexcept
    {
        // Strict IEEE arithmetic (no -ffast-math) keeps (x + m) - m as written.
        constexpr float magic = 12582912.0f;
        return (x + magic) - magic;
    }

    // The series below serve one float and lanes side by side alike. They
    // are always inlined: the AVX2 build of the render loop calls them with
    // eight-lane vectors, and an out-of-line copy built without AVX would
    // take those in another calling convention (wrong values, seen in
    // unoptimised builds, where nothing else inlines them).

    // sin(z) for |z| <= pi/2 by its Taylor series to z^11 (remainder below
    // (pi/2)^13 / 13! = 6e-8), for one float or for lanes side by side.
    template <class T>
    [[gnu::always_inline]] inline T sinSeries (T z) noexcept
    {
        const T z2 = z * z;
        T p = z2 * -2.5052108e-8f + 2.7557319e-6f;
        p = p * z2 - 1.9841270e-4f;
        p = p * z2 + 8.3333333e-3f;
        p = p * z2 - 1.6666667e-1f;
        p = p * z2 + 1.0f;
        return p * z;
    }

    // cos(z) for |z| <= pi/4 by its Taylor series to z^12 (remainder below
    // 1e-10), for one float or for lanes side by side.
    template <class T>
    [[gnu::always_inline]] inline T cosSeries (T z) noexcept
    {
        const T z2 = z * z;
        T c = z2 * 2.0876757e-9f - 2.7557319e-7f;
        c = c * z2 + 2.4801587e-5f;
        c = c * z2 - 1.3888889e-3f;
        c = c * z2 + 4.1666667e-2f;
        c = c * z2 - 0.5f;
        return c * z2 + 1.0f;
    }

    // 2^f for |f| <= 0.5 by the Taylor series of e^(f ln 2) to f^7
    // (remainder below 6e-9), for one float or for lanes side by side.
    template <class T>
    [[gnu::always_inline]] inline T exp2Series (T f) noexcept
    {
        T p = f * 1.5252734e-5f + 1.5403530e-4f;
        p = p * f + 1.3333558e-3f;
        p = p * f + 9.6181291e-3f;
        p = p * f + 5.5504109e-2f;
        p = p * f + 2.4022651e-1f;
        p = p * f + 6.9314718e-1f;
        return p * f + 1.0f;
    }

    // e^x for |x| < 1/32 by its Taylor series to x^5: within float rounding
    // (below 1e-7 relative).
    template <class T>
    [[gnu::always_inline]] inline T expNearZero (T x) noexcept
    {
        return 1.0f + x * (1.0f + x * (0.5f + x * (0.166666667f + x * (0.0416666667f + x * 0.00833333333f))));
    }

    // log(m) / log(2) for 1/sqrt 2 <= m <= sqrt 2 by the atanh series
    // (log(m) = 2 (s + s^3/3 + ...), |s| <= 0.1716), for one float or lanes.
    template <class T>
    [[gnu::always_inline]] inline T log2Series (T m) noexcept
    {
        const T s = (m - 1.0f) / (m + 1.0f);
        const T s2 = s * s;
        T p = s2 * (1.0f / 9.0f) + 1.0f / 7.0f;
        p = p * s2 + 1.0f / 5.0f;
        p = p * s2 + 1.0f / 3.0f;
        p = p * s2 + 1.0f;
        return 2.88539008f * s * p;
    }

    // tanh(x) for |x| < 0.0625 by its odd series to x^7: remainder below
    // 2e-10, no cancellation.
    template <class T>
    [[gnu::always_inline]] inline T tanhSeries (T x) noexcept
    {
        const T x2 = x * x;
        return x * (1.0f + x2 * (-0.333333333f + x2 * (0.133333333f + x2 * -0.053968254f)));
    }
} // namespace detail

struct ExactMaths
{
    // The reference: the voice takes none of its shortcuts (engine/Engine.h).
    static constexpr bool takesShortcuts = false;

    static float sin (float x) noexcept { return std::sin (x); }
    // Whole turns are removed first (exactly, in float), so a long phase such
    // as a click tone's loses no precision to the product with 2 pi.
    static float sin2pi (float turns) noexcept { return std::sin (6.2831853f * (turns - std::nearbyint (turns))); }
    static float tan (float x) noexcept { return std::tan (x); }
    static float exp (float x) noexcept { return std::exp (x); }
    static float exp2 (float x) noexcept { return std::exp2 (x); }
    static float exp2Rounded (float x) noexcept { return std::exp2 (x); }
    static float pow (float x, float y) noexcept { return std::pow (x, y); }
    // base^x for a constant base > 0 whose log2 is log2Base (which the fast
    // set works with instead).
    static float powBase (float base, float /*log2Base*/, float x) noexcept { return std::pow (base, x); }
    static float tanh (float x) noexcept { return std::tanh (x); }

    // The same for the four sub-samples of one sample, lane by lane.
    static Vec4 sin2pi4 (Vec4 t) noexcept
    {
        return Vec4 { sin2pi (t[0]), sin2pi (t[1]), sin2pi (t[2]), sin2pi (t[3]) };
    }
    static Vec4 sin4 (Vec4 x) noexcept { return Vec4 { sin (x[0]), sin (x[1]), sin (x[2]), sin (x[3]) }; }
};

struct FastMaths
{
    // Besides the cheaper functions, the voice takes every shortcut listed in
    // engine/Engine.h.
    static constexpr bool takesShortcuts = true;

    // sin(2 pi * turns) and sin(x) for four values at once (sin2piLanes,
    // sinLanes).
    static Vec4 sin2pi4 (Vec4 t) noexcept { return sin2piLanes (t); }
    static Vec4 sin4 (Vec4 x) noexcept { return sinLanes (x); }

    // 2^x rounded to float from a double evaluation, for -126 .. 127: the
    // correctly rounded float, or its neighbour in a tie closer than 1e-12
    // (relative error below 1.2e-7 against the exact value's float). For the
    // oscillator frequency, whose slightest error would build
    // up in the phase over a long note.
    static float exp2Rounded (float x) noexcept
    {
        if (! (x < 128.0f))
            return x + std::numeric_limits<float>::infinity(); // +inf, or NaN for NaN
        const double xd = x > -126.0f ? x : -126.0f;
        const double i = (xd + 6755399441055744.0) - 6755399441055744.0; // round: 1.5 * 2^52
        const double f = xd - i;                                         // -0.5 .. 0.5, exact
        // Taylor series of e^(f ln 2) to f^10: remainder below 3e-13.
        double p = 7.054911620801121e-09;
        p = p * f + 1.0178086009239696e-07;
        p = p * f + 1.3215486790144305e-06;
        p = p * f + 1.5252733804059838e-05;
        p = p * f + 1.5403530393381606e-04;
        p = p * f + 1.3333558146428441e-03;
        p = p * f + 9.6181291076284770e-03;
        p = p * f + 5.5504108664821576e-02;
        p = p * f + 2.4022650695910070e-01;
        p = p * f + 6.9314718055994530e-01;
        p = p * f + 1.0;
        const auto bits = static_cast<std::uint64_t> (static_cast<std::int64_t> (i) + 1023) << 52;
        double scale;
        std::memcpy (&scale, &bits, sizeof scale);
        return static_cast<float> (p * scale);
    }

    // The functions for lanes side by side (Vec4, Vec8; the voice's fast
    // path computes in lanes only): branch-free vector code, which works out
    // both sides of a range split and picks per lane. Each holds the range
    // and error stated (FastMaths.EachApproximationHoldsItsStatedError).

    // sin(2 pi * turns). Valid for |turns| < 2^21; absolute error below 2e-7
    // plus the rounding of turns itself (about 6e-8 * |turns| * 2 pi).
    template <class V>
    [[gnu::always_inline]] static V sin2piLanes (V t) noexcept
    {
        constexpr float magic = 12582912.0f;
        const V x = t - ((t + magic) - magic); // -0.5 .. 0.5
        const V a = absolute (x);
        const V half = 0.5f - a;
        const V b = lanesMin (a, half); // 0 .. 0.25
        return withSignOf (detail::sinSeries (6.28318531f * b), x);
    }

    // sin(x) for |x| <= 16 (the waveshaper needs up to 14.2); absolute error
    // below 2e-6, mostly the rounding of x / (2 pi).
    template <class V>
    [[gnu::always_inline]] static V sinLanes (V x) noexcept
    {
        return sin2piLanes (x * 0.159154943f);
    }

    // 2^x, relative error below 2e-7 for -126 .. 127. Below that range the
    // result is 2^-126; above it, infinity; NaN stays NaN, so faults still
    // show as non-finite output.
    template <class V>
    [[gnu::always_inline]] static V exp2Lanes (V x) noexcept
    {
        V c = lanesMax (x, V {} - 126.0f);
        c = lanesMin (c, V {} + 127.0f); // NaN becomes -126 here, and NaN below
        const V i = (c + 12582912.0f) - 12582912.0f;
        const auto bits = (__builtin_convertvector(i, LanesMask<V>) + 127) << 23;
        const V r = detail::exp2Series (c - i) * reinterpret_cast<V> (bits);
        return x < 128.0f ? r : x + std::numeric_limits<float>::infinity(); // +inf, or NaN for NaN
    }

    // e^x for -87 .. 88; relative error below 2e-7 + 6e-8 * |x|. Near 0, where
    // per-sample factors such as e^(-1/(T sr)) live and a tiny error would
    // build up over thousands of samples, a series keeps it within float
    // rounding (below 1e-7 relative for |x| < 1/32).
    template <class V>
    [[gnu::always_inline]] static V expLanes (V x) noexcept
    {
        return absolute (x) < 0.03125f ? detail::expNearZero (x) : exp2Lanes (x * 1.44269504f);
    }

    // log2(x) for positive normal x up to 1000; absolute error below 1e-6.
    template <class V>
    [[gnu::always_inline]] static V log2Lanes (V x) noexcept
    {
        auto bits = reinterpret_cast<LanesMask<V>> (x);
        auto e = ((bits >> 23) & 0xff) - 127;
        bits = (bits & 0x007fffff) | 0x3f800000;
        V m = reinterpret_cast<V> (bits); // 1 .. 2
        const auto upper = m > 1.41421356f;
        m = upper ? m * 0.5f : m;
        e -= upper; // a true lane is -1
        return __builtin_convertvector(e, V) + detail::log2Series (m);
    }

    // x^y for x >= 0 and |y * log2 x| < 126; 0^y = 0 for y > 0. Relative
    // error below 1e-6.
    template <class V>
    [[gnu::always_inline]] static V powLanes (V x, float y) noexcept
    {
        return x > 0.0f ? exp2Lanes (y * log2Lanes (x)) : V {};
    }

    // base^x as 2^(x log2Base), for a constant base whose log2 is log2Base.
    template <class V>
    [[gnu::always_inline]] static V powBaseLanes (float /*base*/, float log2Base, V x) noexcept
    {
        return exp2Lanes (x * log2Base);
    }

    // tan(x) for 0 <= x <= 1.4138 (pi * 0.45, the highest cutoff an Svf may
    // get); relative error below 3e-7. Above pi/4 it works on the complement
    // y = pi/2 - x (taken in two parts, so y keeps full precision) as
    // cos(y) / sin(y): near pi/2 a direct cosine would lose precision, and a
    // resonant tone filter magnifies any error of its tan.
    template <class V>
    [[gnu::always_inline]] static V tanLanes (V x) noexcept
    {
        const auto upper = x > 0.785398163f;
        const V y = upper ? (1.57079625f - x) + 7.54978995e-8f : x;
        const V s = detail::sinSeries (y);
        const V c = detail::cosSeries (y);
        return (upper ? c : s) / (upper ? s : c);
    }

    // tanh(x) for any finite x; absolute error below 3e-7.
    template <class V>
    [[gnu::always_inline]] static V tanhLanes (V x) noexcept
    {
        const V a = absolute (x);
        const V e = exp2Lanes (lanesMin (a, V {} + 9.0f) * 2.88539008f); // e^(2a)
        const V t = withSignOf (1.0f - 2.0f / (e + 1.0f), x);
        return a < 0.0625f ? detail::tanhSeries (x) : t;
    }
};

// A maths set's functions for one float or for lanes side by side, for code
// written once for both (engine/Controls.h, engine/OutputStage.h,
// engine/Click.h, engine/ToneFilter.h): a float takes the scalar
// function (ExactMaths, the reference, which works one sample at a time),
// lanes the *Lanes form (FastMaths, whose forms are all lanes).
template <class Maths, class V>
[[gnu::always_inline]] inline V tanhOf (V x) noexcept
{
    if constexpr (std::is_same_v<V, float>)
        return Maths::tanh (x);
    else
        return Maths::tanhLanes (x);
}

template <class Maths, class V>
[[gnu::always_inline]] inline V sinOf (V x) noexcept
{
    if constexpr (std::is_same_v<V, float>)
        return Maths::sin (x);
    else
        return Maths::sinLanes (x);
}

template <class Maths, class V>
[[gnu::always_inline]] inline V sin2piOf (V turns) noexcept
{
    if constexpr (std::is_same_v<V, float>)
        return Maths::sin2pi (turns);
    else
        return Maths::sin2piLanes (turns);
}

template <class Maths, class V>
[[gnu::always_inline]] inline V expOf (V x) noexcept
{
    if constexpr (std::is_same_v<V, float>)
        return Maths::exp (x);
    else
        return Maths::expLanes (x);
}

template <class Maths, class V>
[[gnu::always_inline]] inline V exp2Of (V x) noexcept
{
    if constexpr (std::is_same_v<V, float>)
        return Maths::exp2 (x);
    else
        return Maths::exp2Lanes (x);
}

template <class Maths, class V>
[[gnu::always_inline]] inline V powOf (V x, float y) noexcept
{
    if constexpr (std::is_same_v<V, float>)
        return Maths::pow (x, y);
    else
        return Maths::powLanes (x, y);
}

template <class Maths, class V>
[[gnu::always_inline]] inline V powBaseOf (float base, float log2Base, V x) noexcept
{
    if constexpr (std::is_same_v<V, float>)
        return Maths::powBase (base, log2Base, x);
    else
        return Maths::powBaseLanes (base, log2Base, x);
}

template <class Maths, class V>
[[gnu::always_inline]] inline V tanOf (V x) noexcept
{
    if constexpr (std::is_same_v<V, float>)
        return Maths::tan (x);
    else
        return Maths::tanLanes (x);
}
} // namespace bulta
