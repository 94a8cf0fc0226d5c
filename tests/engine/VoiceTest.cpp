// The voice: note start, envelopes, click, macros, output stage and faults.
#include "EngineFixture.h"

#include <cmath>
#include <limits>
#include <vector>

using bulta::Engine;
using namespace bulta::test;

namespace
{
constexpr float kRates[] { 44100.0f, 48000.0f, 96000.0f };

// Samples the amplitude envelope takes to fall from its level at `from` by
// 60 dB while stage `stage` lasts.
int samplesToFall60dB (Engine& e, Engine::EnvStage stage)
{
    const float start = e.env.level;
    int n = 0;
    while (e.env.stage == stage && e.env.level > start * 0.001f && n < 10'000'000)
    {
        e.tick();
        ++n;
    }
    return n;
}
} // namespace

TEST (Voice, ClickAndRetriggerFadeLastTheirSampleCounts)
{
    for (const float rate : kRates)
    {
        SCOPED_TRACE (rate);
        auto e = preparedEngine (rate);
        noteOn (e, 48);
        int click = 0;
        while (e.click.pos >= 0)
        {
            e.tick();
            ++click;
        }
        EXPECT_EQ (click, static_cast<int> (std::floor (0.025 * rate))); // 1200 at 48 kHz

        // Release, then a new note while the old one still sounds: a linear
        // fade of floor(0.0015 sr) samples, the attack in its last sample.
        noteOff (e, 48);
        ticks (e, 10);
        const float before = e.env.level;
        ASSERT_GT (before, 0.001f);
        noteOn (e, 50);
        int fade = 0;
        float last = before;
        while (e.retriggerPending)
        {
            e.tick();
            ++fade;
            if (e.retriggerPending)
            {
                EXPECT_LE (e.env.level, last);
                last = e.env.level;
            }
        }
        EXPECT_EQ (fade, static_cast<int> (std::floor (0.0015 * rate))); // 72 at 48 kHz
        EXPECT_EQ (e.env.stage, Engine::EnvStage::attack);
        EXPECT_FLOAT_EQ (e.env.level, e.env.attackStep); // the attack ran in the fade's last sample
        EXPECT_EQ (e.env.pitch, 50.0f);
    }
}

TEST (Voice, DecayAndReleaseTimes)
{
    struct Row
    {
        float decay, tight, decaySeconds, releaseSeconds;
    };
    // Td = (1 - 0.45 T) 0.04 * 100^decay; Tr = 0.25 Td (1 - 0.7 T), 6 ms .. 300 ms.
    const Row rows[] {
        { 0.0f, 0.0f, 0.04f, 0.01f },
        { 1.0f, 0.0f, 4.0f, 0.3f },
        { 0.5f, 0.0f, 0.4f, 0.1f },
        { 0.5f, 1.0f, 0.22f, 0.0165f }, // tight: 0.55 x the decay, 0.165 x the release
        { 0.0f, 1.0f, 0.022f, 0.006f }, // release limited to 6 ms
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << "decay " << r.decay << " tight " << r.tight);
        Engine::Params p;
        p.decay = r.decay;
        p.tight = r.tight;
        p.stress = 0.0f;
        auto e = preparedEngine (48000.0f, p);
        noteOn (e, 40);
        while (e.env.stage == Engine::EnvStage::attack)
            e.tick();
        EXPECT_NEAR (samplesToFall60dB (e, Engine::EnvStage::decay), r.decaySeconds * 48000.0f, 2.0f + r.decaySeconds * 96.0f);

        auto f = preparedEngine (48000.0f, p);
        noteOn (f, 40);
        while (f.env.stage == Engine::EnvStage::attack)
            f.tick();
        noteOff (f, 40);
        ASSERT_EQ (f.env.stage, Engine::EnvStage::release);
        EXPECT_NEAR (samplesToFall60dB (f, Engine::EnvStage::release), r.releaseSeconds * 48000.0f, 2.0f);
    }
}

TEST (Voice, TightAndStressReshapeTheNote)
{
    Engine::Params loose;
    loose.tight = 0.0f;
    loose.flask = 0.5f;
    loose.qbite = 0.5f;
    loose.snap = 0.8f;
    loose.click = 1.0f;
    Engine::Params tight = loose;
    tight.tight = 1.0f;

    const auto ml = Engine::macrosOf (loose);
    const auto mt = Engine::macrosOf (tight);
    EXPECT_FLOAT_EQ (mt.meat / ml.meat, 0.4f);
    EXPECT_FLOAT_EQ (mt.qb / ml.qb, 0.5f);

    auto a = preparedEngine (48000.0f, loose);
    auto b = preparedEngine (48000.0f, tight);
    noteOn (a, 40, 127);
    noteOn (b, 40, 127);
    EXPECT_FLOAT_EQ (b.click.gain / a.click.gain, 0.45f);
    EXPECT_FLOAT_EQ (b.env.sweepDepth / a.env.sweepDepth, 0.25f);

    // Stress up to 0.3 changes nothing; above 0.7 the saturation engages.
    Engine::Params s = loose;
    s.stress = 0.3f;
    const auto m3 = Engine::macrosOf (s);
    EXPECT_EQ (m3.cutoffE, ml.cutoffE);
    EXPECT_EQ (m3.qbiteE, ml.qbiteE);
    EXPECT_EQ (m3.flaskE, ml.flaskE);
    EXPECT_EQ (m3.sHi, 0.0f);
    s.stress = 0.75f;
    EXPECT_GT (Engine::macrosOf (s).sHi, 0.0f);
    s.stress = 1.0f;
    s.qbite = 0.0f;
    s.flask = 0.0f;
    const auto m1 = Engine::macrosOf (s);
    EXPECT_GE (m1.qbiteE, 0.7f);
    EXPECT_GE (m1.flaskE, 0.8f - 1e-6f); // 0.45 + 0.35 in float
}

TEST (Voice, MaterialPositionsPickTheRows)
{
    struct Row
    {
        float material;
        float toneFreq, tone2Level, thump;
    };
    const Row rows[] {
        { 0.0f, 950.0f, 0.35f, 0.0f },
        { 1.0f / 3.0f, 3200.0f, 0.2f, 0.0f },
        { 2.0f / 3.0f, 2400.0f, 0.7f, 0.0f },
        { 1.0f, 300.0f, 0.0f, 1.0f },
        { 0.5f, 2800.0f, 0.45f, 0.0f }, // halfway between Vinyl and Relä
        { -0.5f, 950.0f, 0.35f, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 950.0f, 0.35f, 0.0f }, // not finite: row 0
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.material);
        Engine e;
        e.startClick (Engine::Eff { 0, 0, 0, 0, 0, r.material, 1.0f });
        EXPECT_FLOAT_EQ (e.click.mat[0], r.toneFreq);
        EXPECT_FLOAT_EQ (e.click.mat[3], r.tone2Level);
        EXPECT_FLOAT_EQ (e.click.mat[8], r.thump);
    }
}

TEST (Voice, HotOutputNeverLeavesPlusMinusOne)
{
    Engine::Params p;
    p.output = 6.0f;
    p.stress = 1.0f;
    p.flask = 1.0f;
    p.qbite = 1.0f;
    p.click = 1.0f;
    p.tight = 0.0f;
    p.material = 1.0f;
    auto e = preparedEngine (48000.0f, p);
    float biggest = 0.0f;
    for (int note = 24; note < 100; note += 7)
    {
        noteOn (e, note, 127);
        for (int i = 0; i < 2000; ++i)
        {
            const float v = e.tick();
            ASSERT_TRUE (std::isfinite (v));
            biggest = std::max (biggest, std::fabs (v));
        }
    }
    EXPECT_LE (biggest, 1.0f);
    EXPECT_GT (biggest, 0.9f); // the clipper was in use
}

TEST (Voice, NonFiniteValueSilencesAndTheNextNotePlays)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Fault
    {
        const char* name;
        void (*inject) (Engine&);
    };
    const Fault faults[] {
        // An infinity reaches the output stage: caught before the clipper,
        // which would turn it into one full-scale sample.
        { "infinite state", [] (Engine& e) { e.mixer.dcBlock.s1 = inf; } },
        { "parameter not a number", [] (Engine& e) { e.current.output = nan; } },
    };
    for (const auto& fault : faults)
    {
        SCOPED_TRACE (fault.name);
        auto e = preparedEngine();
        noteOn (e, 45);
        ticks (e, 500);
        ASSERT_EQ (e.env.stage, Engine::EnvStage::decay);
        fault.inject (e);
        EXPECT_EQ (e.tick(), 0.0f);
        EXPECT_EQ (e.env.stage, Engine::EnvStage::idle);
        EXPECT_EQ (e.current.output, e.target.output);
        EXPECT_EQ (e.tick(), 0.0f);

        noteOn (e, 45);
        float biggest = 0.0f;
        for (int i = 0; i < 2000; ++i)
        {
            const float v = e.tick();
            ASSERT_TRUE (std::isfinite (v));
            biggest = std::max (biggest, std::fabs (v));
        }
        EXPECT_GT (biggest, 0.05f);
    }
}

TEST (Voice, UnpreparedVoiceIsSilentAndValidAt48k)
{
    Engine e;
    EXPECT_EQ (e.sampleRate, 48000.0f);
    EXPECT_FLOAT_EQ (e.controls.smoothCoef, std::exp (-1.0f / 240.0f));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (e.tick(), 0.0f);
    noteOn (e, 40);
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE (std::isfinite (e.tick()));
}

TEST (Voice, PhaseStaysInRangeForAnyPitchAndRate)
{
    Engine::Params p;
    p.octave = 0;
    p.snap = 1.0f;
    p.tight = 0.0f;
    for (const float rate : { 1000.0f, 48000.0f, 1.0e6f })
    {
        SCOPED_TRACE (rate);
        auto e = preparedEngine (rate, p);
        noteOn (e, 127, 127);
        for (int i = 0; i < 2000; ++i)
        {
            ASSERT_TRUE (std::isfinite (e.tick()));
            ASSERT_GE (e.osc.phase, 0.0);
            ASSERT_LT (e.osc.phase, 1.0);
        }
    }
}

TEST (Voice, UnusableRatesKeepTheLastOne)
{
    auto e = preparedEngine (96000.0f);
    for (const float bad : { 0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), 2.0e6f })
    {
        e.prepare (bad);
        EXPECT_EQ (e.sampleRate, 96000.0f);
    }
}

TEST (Voice, RenderMatchesTickByTick)
{
    // render() runs the envelopes and the oscillator a piece ahead of the
    // filters while nothing moves; in either build it must give exactly the
    // samples of tick() after tick() (which runs the same build), through
    // note starts, glides, parameter moves, a release and a fault in the
    // middle of a piece.
    for (const bool wide : { false, true })
    {
        auto byRender = preparedEngine();
        auto byTick = preparedEngine();
        if (wide && ! byRender.wideRender)
            continue;
        SCOPED_TRACE (wide ? "AVX2 build" : "plain build");
        byRender.wideRender = byTick.wideRender = wide;
        const int sizes[] { 7, 64, 100, 512, 1, 33, 2048 };
        std::vector<float> out (2048);
        long sample = 0;
        for (int round = 0; round < 12; ++round)
        {
            for (auto* e : { &byRender, &byTick })
            {
                if (round % 4 == 0)
                    noteOn (*e, 40 + round, 100);
                if (round % 4 == 1)
                {
                    noteOn (*e, 33 + round, 70); // legato: a glide
                    e->setBend (round * 1500);   // and a bend
                }
                if (round % 4 == 2)
                    e->target.cutoff = 0.1f * static_cast<float> (round % 10);
                if (round % 4 == 3)
                    e->allNotesOff();
            }
            for (const int n : sizes)
            {
                if (round == 9 && n == 512) // mid-glide: the oscillator runs ahead
                    for (auto* e : { &byRender, &byTick })
                        e->mixer.dcBlock.s1 = std::numeric_limits<float>::infinity();
                byRender.render (out.data(), n);
                for (int i = 0; i < n; ++i, ++sample)
                    ASSERT_EQ (out[static_cast<size_t> (i)], byTick.tick()) << "sample " << sample;
                // The glide goes on from where the fault left it (at rest,
                // render() leaves the pitch alone, so only here).
                if (round == 9 && n == 512)
                {
                    EXPECT_EQ (byRender.env.pitch, byTick.env.pitch);
                    EXPECT_EQ (byRender.env.bend, byTick.env.bend);
                }
            }
        }
    }
}
