#pragma once

#include "engine/Lanes.h"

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
        // Summed as a tree, the input terms apart: the state's own chain from
        // one step to the next is one product and three sums long.
        const Vec4 fromInput = (b[0] * x[0] + b[1] * x[1]) + (b[2] * x[2] + b[3] * x[3]);
        const Vec4 next = fromInput + ((a[0] * z[0] + a[1] * z[1]) + (a[2] * z[2] + a[3] * z[3]));
        const Vec4 terms = c * z + d * x;
        f[0].s1 = next[0];
        f[0].s2 = next[1];
        f[1].s1 = next[2];
        f[1].s2 = next[3];
        return (terms[0] + terms[1]) + (terms[2] + terms[3]);
    }

    // step() for two pairs of filters at once, f by x and g by y, as eight
    // lanes side by side (one instruction each where the processor has
    // 256-bit vectors); the same arithmetic as two step() calls. The last
    // sub-step's low-pass outputs go to outF and outG.
    template <class Svf>
    void stepBoth (Svf (&f)[2], Vec4 x, Svf (&g)[2], Vec4 y, float& outF, float& outG) const noexcept
    {
        const Vec8 z { f[0].s1, f[0].s2, f[1].s1, f[1].s2, g[0].s1, g[0].s2, g[1].s1, g[1].s2 };
        const Vec8 in = __builtin_shufflevector (x, y, 0, 1, 2, 3, 4, 5, 6, 7);
#define BULTA_LANE(v, j) __builtin_shufflevector ((v), (v), (j), (j), (j), (j), (j) + 4, (j) + 4, (j) + 4, (j) + 4)
        const Vec8 fromInput = (b8[0] * BULTA_LANE (in, 0) + b8[1] * BULTA_LANE (in, 1))
                               + (b8[2] * BULTA_LANE (in, 2) + b8[3] * BULTA_LANE (in, 3));
        const Vec8 next = fromInput
                          + ((a8[0] * BULTA_LANE (z, 0) + a8[1] * BULTA_LANE (z, 1)) + (a8[2] * BULTA_LANE (z, 2) + a8[3] * BULTA_LANE (z, 3)));
#undef BULTA_LANE
        const Vec8 terms = c8 * z + d8 * in;
        f[0].s1 = next[0];
        f[0].s2 = next[1];
        f[1].s1 = next[2];
        f[1].s2 = next[3];
        g[0].s1 = next[4];
        g[0].s2 = next[5];
        g[1].s1 = next[6];
        g[1].s2 = next[7];
        outF = (terms[0] + terms[1]) + (terms[2] + terms[3]);
        outG = (terms[4] + terms[5]) + (terms[6] + terms[7]);
    }

    // a, b, c, d twice over, for stepBoth.
    Vec8 a8[4] {}, b8[4] {};
    Vec8 c8 {}, d8 {};
};
} // namespace bulta
