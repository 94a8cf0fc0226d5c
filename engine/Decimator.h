#pragma once

#include "engine/Vec4.h"

namespace bulta
{
// The two anti-alias low-passes in series that run at four times the sample
// rate, stepped four sub-samples at a time in one linear map: with the state
// z = (s1, s2 of the first filter, s1, s2 of the second) and the four
// sub-sample inputs x, the state after the fourth sub-step is A z + B x and
// the low-pass output of that sub-step is C z + D x. The same arithmetic as
// four serial filter steps, rounded differently (about 1e-7 relative), but
// without their chain of dependent operations.
struct Decimator
{
    Vec4 a[4] {}; // a[j]: contribution of state j to the new state
    Vec4 b[4] {}; // b[k]: contribution of sub-sample k to the new state
    Vec4 c {};    // output from the state
    Vec4 d {};    // output from the sub-samples

    // From the coefficients of one such filter (both filters share them).
    void build (float a1, float a2, float a3) noexcept;

    // Steps one pair of filters (states s1, s2 in place) by the four
    // sub-samples x; returns the last sub-step's low-pass output.
    template <class Svf>
    float step (Svf (&f)[2], Vec4 x) const noexcept
    {
        const Vec4 z { f[0].s1, f[0].s2, f[1].s1, f[1].s2 };
        const Vec4 next = a[0] * z[0] + a[1] * z[1] + a[2] * z[2] + a[3] * z[3]
                          + b[0] * x[0] + b[1] * x[1] + b[2] * x[2] + b[3] * x[3];
        const Vec4 terms = c * z + d * x;
        f[0].s1 = next[0];
        f[0].s2 = next[1];
        f[1].s1 = next[2];
        f[1].s2 = next[3];
        return (terms[0] + terms[1]) + (terms[2] + terms[3]);
    }
};
} // namespace bulta
