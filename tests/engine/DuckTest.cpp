// The duck envelope.
#include "EngineFixture.h"

#include <cmath>

using bulta::Engine;
using namespace bulta::test;

namespace
{
struct Stages
{
    // Both counts are in samples, so 96 at 48 kHz means 2 ms.
    int attack = 0, hold = 0;
    float floor = 1.0f;
    float depthInHold = 0.0f;
};

// Starts a duck and counts the samples of its attack and hold stages.
Stages measureDuck (Engine& e)
{
    Stages s;
    e.startDuck();
    while (e.duck.stage == Engine::DuckStage::attack)
    {
        e.tick();
        ++s.attack;
    }
    // Read after the last attack tick and before any hold tick, so this is the gain the attack
    // ended on.
    s.floor = e.duck.gain;
    s.depthInHold = e.mixer.duckDepth;
    while (e.duck.stage == Engine::DuckStage::hold)
    {
        e.tick();
        ++s.hold;
    }
    return s;
}
} // namespace

TEST (Duck, AttackHoldFloorAndReleaseFollowTheAmount)
{
    struct Row
    {
        float duck;
        int attack, hold;
        float floor, releaseSeconds;
    };
    const Row rows[] {
        { 0.7f, 96, 2736, 0.3f, 0.078f }, // hold floor(0.057 * 48000) in float arithmetic
        { 1.0f, 96, 3744, 0.0f, 0.105f }, // silent within 2 ms for 78 ms, back with 105 ms
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.duck);
        Engine::Params p;
        p.duck = r.duck;
        auto e = preparedEngine (48000.0f, p);
        const auto s = measureDuck (e);
        EXPECT_EQ (s.attack, r.attack);
        EXPECT_EQ (s.hold, r.hold);
        EXPECT_NEAR (s.floor, r.floor, 1e-6f);
        EXPECT_NEAR (s.depthInHold, r.duck, 1e-6f);

        // Release: 1 - gain falls by e after one time constant.
        const float depth = 1.0f - e.duck.gain;
        // One time constant in samples, e.g. 0.078 s * 48000 = 3744; rounding keeps a float
        // product just below a whole number from losing a sample.
        ticks (e, static_cast<int> (std::lround (r.releaseSeconds * 48000.0f)));
        EXPECT_NEAR ((1.0f - e.duck.gain) / depth, std::exp (-1.0f), 1e-3f);
        while (e.duck.stage != Engine::DuckStage::idle)
            e.tick();
        // An exact comparison: the release must end on unity gain, not merely near it.
        EXPECT_EQ (e.duck.gain, 1.0f);
    }
}

TEST (Duck, ZeroAmountNeverDucks)
{
    Engine::Params p;
    p.duck = 0.0f;
    auto e = preparedEngine (48000.0f, p);
    noteOn (e, 36);
    // Longer than the longest attack and hold above, 96 + 3744 = 3840 samples, so a duck that
    // started late in its course would still show.
    for (int i = 0; i < 5000; ++i)
    {
        e.tick();
        ASSERT_EQ (e.mixer.duckDepth, 0.0f);
    }
}

TEST (Duck, KickDuringADuckContinuesFromThePresentGain)
{
    auto e = preparedEngine();
    e.startDuck();
    ticks (e, 48); // half way down
    const float gain = e.duck.gain;
    e.startDuck();
    EXPECT_EQ (e.duck.stage, Engine::DuckStage::attack);
    e.tick();
    EXPECT_LT (e.duck.gain, gain);
    // From a gain of 0.65, one step of a 96-sample attack to 0.3 is about 0.0036; twice that is
    // allowed, so a jump towards the floor fails here and a restart from 1 fails the line before.
    EXPECT_GT (e.duck.gain, gain - 2.0f * (gain - 0.3f) / 96.0f);
}
