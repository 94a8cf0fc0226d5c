// Onsets of the sidechain signal.
#include "engine/SidechainDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using bulta::SidechainDetector;

namespace
{
constexpr float kRate = 48000.0f;

// A decaying 60 Hz hit starting at each of the given times (seconds).
std::vector<float> hits (std::initializer_list<double> starts, double seconds)
{
    // Silence between hits is exact zero, and overlapping tails add up.
    std::vector<float> x (static_cast<size_t> (seconds * kRate), 0.0f);
    for (const double s : starts)
        for (size_t i = static_cast<size_t> (s * kRate); i < x.size(); ++i)
        {
            const double t = static_cast<float> (i) / kRate - s;
            x[i] += static_cast<float> (0.8 * std::sin (2 * M_PI * 60 * t) * std::exp (-t / 0.03));
        }
    return x;
}

// Runs a fresh detector over the whole signal, fed to both inputs, and returns onsets as sample
// indices from the start of `x`.
std::vector<int> detect (const std::vector<float>& x, int block = 512)
{
    SidechainDetector d;
    d.prepare (kRate, kRate);
    std::vector<int> kicks;
    for (size_t done = 0; done < x.size(); done += static_cast<size_t> (block))
    {
        // The last block may be short: 24000 samples in blocks of 512 end with one of 448.
        const int n = static_cast<int> (std::min<size_t> (static_cast<size_t> (block), x.size() - done));
        // The callback's index counts from the block's start; adding `done` makes runs with
        // different block sizes comparable.
        d.process (x.data() + done, x.data() + done, n, [&] (int i) { kicks.push_back (static_cast<int> (done) + i); });
        EXPECT_TRUE (std::isfinite (d.scFast) && std::isfinite (d.scSlow));
    }
    return kicks;
}
} // namespace

TEST (Sidechain, HitsFireOncePerHoldOff)
{
    EXPECT_EQ (detect (hits ({ 0.1 }, 0.5)).size(), 1u);
    EXPECT_EQ (detect (hits ({ 0.1, 0.15 }, 0.5)).size(), 1u); // 50 ms apart: one kick
    EXPECT_EQ (detect (hits ({ 0.1, 0.4 }, 0.8)).size(), 2u);
    // Compares positions, not just counts: the hit at sample 4800 falls at offset 27 of a
    // 37-sample block but 704 of a 4096-sample one, so detector state must carry across blocks.
    EXPECT_EQ (detect (hits ({ 0.1, 0.4 }, 0.8), 37), detect (hits ({ 0.1, 0.4 }, 0.8), 4096));
}

TEST (Sidechain, SteadyToneAndSilenceDoNotRepeat)
{
    std::vector<float> tone (static_cast<size_t> (kRate * 2));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * static_cast<float> (std::sin (2 * M_PI * 100 * static_cast<double> (i) / kRate));
    // Two seconds far outlast the hold-off, so its expiry alone must not fire again.
    EXPECT_EQ (detect (tone).size(), 1u); // the onset only
    EXPECT_TRUE (detect (std::vector<float> (48000, 0.0f)).empty());
    EXPECT_TRUE (detect (std::vector<float> (48000, 0.015f)).empty()); // below the 0.02 floor
}

TEST (Sidechain, NonFiniteSamplesCountAsSilence)
{
    auto x = hits ({ 0.2 }, 0.5);
    // Fills samples 0 to 4799 completely; 4800 is a multiple of 3, so `i + 2` stops short of the
    // hit at 9600.
    for (size_t i = 0; i < 4800; i += 3)
    {
        x[i] = std::numeric_limits<float>::quiet_NaN();
        x[i + 1] = std::numeric_limits<float>::infinity();
        x[i + 2] = -std::numeric_limits<float>::infinity();
    }
    EXPECT_EQ (detect (x).size(), 1u);
}
