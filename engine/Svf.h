#pragma once

#include <algorithm>
#include <cmath>

namespace bulta
{
// Two-pole state-variable filter, linear trapezoidal form.
struct Svf
{
    float s1 = 0.0f, s2 = 0.0f; // integrator states
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float k = 1.414f; // damping, 2/Q

    // The coefficients for g = tan(pi * fc / rate) and the damping k, for
    // one filter or for lanes of filters side by side (V: float, Vec4, Vec8).
    template <class V>
    struct Coefficients
    {
        V a1, a2, a3;
    };
    template <class V>
    [[gnu::always_inline]] static Coefficients<V> coefficientsOf (V g, V k) noexcept
    {
        const V a1 = 1.0f / (1.0f + g * (g + k));
        const V a2 = g * a1;
        return { a1, a2, g * a2 };
    }

    // One step of the states s1, s2 by the input x, with the coefficients
    // a1 .. a3: the low-pass and band-pass outputs. T: float, or double
    // where a chain of steps is worked out once (engine/Decimator.cpp).
    template <class T>
    [[gnu::always_inline]] static void stepOf (T x, T& s1, T& s2, T a1, T a2, T a3, T& lp, T& bp) noexcept
    {
        const T u = x - s2;
        bp = a1 * s1 + a2 * u;
        lp = s2 + a2 * s1 + a3 * u;
        s1 = static_cast<T> (2) * bp - s1;
        s2 = static_cast<T> (2) * lp - s2;
    }

    // g = tan(pi * fc / rate), with fc already limited.
    void setG (float g) noexcept
    {
        const auto c = coefficientsOf (g, k);
        a1 = c.a1;
        a2 = c.a2;
        a3 = c.a3;
    }

    // Limits fc to 5 Hz .. 0.45 * rate and sets the coefficients (std::tan:
    // used only where coefficients change per note or per rate).
    void setCutoff (float fc, float rate, float damping) noexcept
    {
        fc = std::max (5.0f, std::min (0.45f * rate, fc));
        k = damping;
        setG (std::tan (3.14159265f * fc / rate));
    }

    void clear() noexcept { s1 = s2 = 0.0f; }

    void run (float x, float& lp, float& bp) noexcept { stepOf (x, s1, s2, a1, a2, a3, lp, bp); }
    float lowPass (float x) noexcept
    {
        float lp, bp;
        run (x, lp, bp);
        return lp;
    }
    float highPass (float x) noexcept
    {
        float lp, bp;
        run (x, lp, bp);
        return highPassOf (x, lp, bp);
    }
    // The high-pass output of a step that took x and gave lp and bp.
    float highPassOf (float x, float lp, float bp) const noexcept { return x - k * bp - lp; }
};
} // namespace bulta
