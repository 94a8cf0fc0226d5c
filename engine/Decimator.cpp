/*
 * Derives the linear map that step() and stepBoth() apply by running the serial filter pair on
 * unit vectors: a single 1 among zeros yields one column of the map.
 */
#include "engine/Decimator.h"

#include "engine/Svf.h"

namespace bulta
{
void Decimator::build (float a1f, float a2f, float a3f) noexcept
{
    const double a1 = a1f, a2 = a2f, a3 = a3f;
    // Four sub-steps of the two filters from state z and inputs x, in double.
    const auto run = [&] (const double (&z0)[4], const double (&x)[4], double (&z)[4]) {
        for (int i = 0; i < 4; ++i)
            z[i] = z0[i];
        double y = 0.0;
        for (int k = 0; k < 4; ++k)
        {
            double in = x[k];
            for (int f = 0; f < 2; ++f)
            {
                double lp, bp;
                Svf::stepOf (in, z[2 * f], z[2 * f + 1], a1, a2, a3, lp, bp);
                in = lp;
            }
            // Overwritten each sub-step, so only the fourth output survives: one kept sample in
            // four.
            y = in;
        }
        return y;
    };
    for (int j = 0; j < 4; ++j)
    {
        double unit[4] {}, none[4] {}, z[4];
        unit[j] = 1.0;
        c[j] = static_cast<float> (run (unit, none, z));
        for (int r = 0; r < 4; ++r)
            a[j][r] = static_cast<float> (z[r]);
        // With zero state, input j passes through 4 - j sub-steps: four for j = 0, one for j = 3.
        d[j] = static_cast<float> (run (none, unit, z));
        for (int r = 0; r < 4; ++r)
            b[j][r] = static_cast<float> (z[r]);
    }
    for (int j = 0; j < 8; ++j)
    {
        for (int r = 0; r < 4; ++r)
        {
            // Lane 5 takes a[r][1], so lanes 4 to 7 repeat 0 to 3 for the second filter pair.
            a8[r][j] = a[r][j % 4];
            b8[r][j] = b[r][j % 4];
        }
        c8[j] = c[j % 4];
        d8[j] = d[j % 4];
    }
}
} // namespace bulta
