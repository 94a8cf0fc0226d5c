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

    // g = tan(pi * fc / rate), with fc already limited.
    void setG (float g) noexcept
    {
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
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

    void run (float x, float& lp, float& bp) noexcept
    {
        const float u = x - s2;
        bp = a1 * s1 + a2 * u;
        lp = s2 + a2 * s1 + a3 * u;
        s1 = 2.0f * bp - s1;
        s2 = 2.0f * lp - s2;
    }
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
        return x - k * bp - lp;
    }
};
} // namespace bulta
