// The position beats are placed from, block by block: carried on while the
// host's sample position shows the transport rolled on, the host's own after
// anything else.
#include "engine/RollingPosition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
constexpr double kRate = 48000.0;
constexpr double kTick = 1.0 / 1920.0;

double ticks (double ppq) { return std::round (ppq / kTick) * kTick; }

TEST (RollingPosition, FollowsTheHostUntilItHasRolledOn)
{
    // From sample 0 at 120 BPM in blocks of 1024, the host rounds each
    // position to its tick; then each row's block comes next.
    struct Row
    {
        const char* name;
        double hostPpq;
        double bpm;
        std::optional<std::int64_t> hostSample;
        double expected;
    };
    const double t = 120.0 / 60.0 / kRate;
    const double rolledOn = 10.0 * 1024 * t; // where ten blocks end, exactly
    const Row rows[] {
        { "rolls on: the carried position", ticks (rolledOn), 120.0, 10 * 1024, rolledOn },
        { "a locate", 37.25, 120.0, 400000, 37.25 },
        { "a loop back to where it was", ticks (rolledOn), 120.0, 0, ticks (rolledOn) },
        { "another tempo", ticks (rolledOn), 121.0, 10 * 1024, ticks (rolledOn) },
        { "no sample position", ticks (rolledOn), 120.0, std::nullopt, ticks (rolledOn) },
        { "far from the carried position", rolledOn + 0.5, 120.0, 10 * 1024, rolledOn + 0.5 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        bulta::RollingPosition position;
        for (int block = 0; block < 10; ++block)
            position.blockStart (ticks (block * 1024 * t), 120.0, block * 1024, 1024, kRate);
        EXPECT_NEAR (position.blockStart (row.hostPpq, row.bpm, row.hostSample, 1024, kRate), row.expected, 1e-12);
    }
}

TEST (RollingPosition, AHostThatAgreesToTheMicroBeatIsTakenAsItIs)
{
    // A host whose exact positions come with a tempo rounded to a 32-bit
    // float (JUCE's LV2 wrapper passes it so): the carried position would
    // drift from the host's by the tempo's rounding; taking the host's while
    // it agrees to 1e-6 quarter note keeps the two together for good.
    const double bpm = 137.3, rounded = static_cast<float> (bpm);
    const double t = bpm / 60.0 / kRate;
    bulta::RollingPosition position;
    for (std::int64_t block = 0; block < 200000; ++block)
    {
        const double exact = static_cast<double> (block * 1024) * t;
        ASSERT_EQ (position.blockStart (exact, rounded, block * 1024, 1024, kRate), exact) << block;
    }
}

TEST (RollingPosition, StartsAfreshAfterAStop)
{
    bulta::RollingPosition position;
    position.blockStart (0.0, 120.0, 0, 512, kRate);
    position.stop();
    EXPECT_EQ (position.blockStart (ticks (0.0213), 120.0, 512, 512, kRate), ticks (0.0213));
}
} // namespace
