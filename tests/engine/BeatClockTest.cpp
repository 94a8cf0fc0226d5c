// Beat positions of the transport, whatever the host's block split.
#include "engine/BeatClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using bulta::BeatClock;

namespace
{
// Plays the transport from position 0 through `total` samples in blocks of
// `block`, the host's position of each block being samplesSoFar * t.
std::vector<long> playFromZero (double bpm, double rate, int block, long total)
{
    std::vector<long> beats;
    const double t = bpm / 60.0 / rate;
    for (long done = 0; done < total; done += block)
    {
        const int n = static_cast<int> (std::min<long> (block, total - done));
        BeatClock::forEachBeat (static_cast<double> (done) * t, bpm, rate, n,
                                [&] (int i) { beats.push_back (done + i); });
    }
    return beats;
}
} // namespace

TEST (BeatClock, BeatsLandOnTheirSampleOnceForEveryBlockSize)
{
    for (const int block : { 1, 37, 441, 512, 1000, 4096, 24000 })
    {
        SCOPED_TRACE (block);
        const auto beats = playFromZero (120.0, 48000.0, block, 48000 * 6 + 1);
        ASSERT_EQ (beats.size(), 13u);
        for (size_t k = 0; k < beats.size(); ++k)
            EXPECT_EQ (beats[k], static_cast<long> (k) * 24000);
    }
    // Tempi whose beats fall between samples: the same positions for any split.
    for (const double bpm : { 97.3, 133.0, 174.99 })
    {
        SCOPED_TRACE (bpm);
        const auto reference = playFromZero (bpm, 44100.0, 44100 * 8, 44100 * 8);
        for (const int block : { 37, 441, 512, 1000, 4096 })
            EXPECT_EQ (playFromZero (bpm, 44100.0, block, 44100 * 8), reference) << block;
    }
}

TEST (BeatClock, UnusableHostValuesStayBounded)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row
    {
        double ppq, bpm;
        int expected; // beats in 48000 samples at 48 kHz
    };
    const Row rows[] {
        { 0.0, 0.0, 2 }, // no tempo: 120
        { 0.0, -90.0, 2 },
        { 0.0, nan, 2 },
        { 0.0, inf, 2 },
        { nan, 120.0, 0 }, // no position: no beats
        { inf, 120.0, 0 },
        { 1.0e17, 120.0, 0 },
        { -1.0e17, 120.0, 0 },
        { 0.0, 1.0e12, 48000 }, // at most one per sample
        { 0.0, 1.0e300, 48000 },
    };
    for (const auto& r : rows)
    {
        int count = 0, last = -1;
        bool ascending = true;
        BeatClock::forEachBeat (r.ppq, r.bpm, 48000.0, 48000, [&] (int i) {
            ascending = ascending && i > last && i < 48000;
            last = i;
            ++count;
        });
        EXPECT_EQ (count, r.expected) << r.ppq << " " << r.bpm;
        EXPECT_TRUE (ascending);
    }
}
