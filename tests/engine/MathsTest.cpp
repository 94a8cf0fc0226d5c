// The fast maths against the standard library, each on the range it claims,
// and the whole voice rendered with both.
#include "EngineFixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using bulta::Engine;
using bulta::ExactMaths;
using bulta::FastMaths;
using namespace bulta::test;

namespace
{
struct Approximation
{
    const char* name;
    std::function<float (float)> fast;
    std::function<double (double)> exact;
    double from, to;
    double maxError;
    bool relative;
};

double worstError (const Approximation& a)
{
    double worst = 0.0;
    constexpr int steps = 200000;
    for (int i = 0; i <= steps; ++i)
    {
        const auto x = static_cast<float> (a.from + (a.to - a.from) * i / steps);
        const double want = a.exact (x);
        double err = std::fabs (static_cast<double> (a.fast (x)) - want);
        if (a.relative)
            err /= std::max (std::fabs (want), 1e-30);
        worst = std::max (worst, err);
    }
    return worst;
}
} // namespace

TEST (FastMaths, EachApproximationHoldsItsStatedError)
{
    const Approximation rows[] {
        { "sin2pi", FastMaths::sin2pi, [] (double t) { return std::sin (2.0 * M_PI * t); }, -4.0, 4.0, 2e-7 + 6e-8 * 4 * 2 * M_PI, false },
        { "sin", FastMaths::sin, [] (double x) { return std::sin (x); }, -16.0, 16.0, 2e-6, false },
        { "tan", FastMaths::tan, [] (double x) { return std::tan (x); }, 0.0, 1.4138, 3e-7, true },
        { "exp2 rounded", FastMaths::exp2Rounded, [] (double x) { return static_cast<double> (static_cast<float> (std::exp2 (x))); }, -126.0, 127.0, 1.2e-7, true }, // the same float, or the next in a tie
        { "exp2", FastMaths::exp2, [] (double x) { return std::exp2 (x); }, -126.0, 127.0, 2e-7, true },
        { "exp near 0", FastMaths::exp, [] (double x) { return std::exp (x); }, -0.03125, 0.03125, 1e-7, true },
        { "exp", FastMaths::exp, [] (double x) { return std::exp (x); }, -87.0, 88.0, 2e-7 + 6e-8 * 88, true },
        { "log2", FastMaths::log2, [] (double x) { return std::log2 (x); }, 1e-6, 1000.0, 1e-6, false },
        { "pow 0.6", [] (float x) { return FastMaths::pow (x, 0.6f); }, [] (double x) { return std::pow (x, 0.6); }, 1e-6, 1.0, 1e-6, true },
        { "pow 100^x", [] (float x) { return FastMaths::pow (100.0f, x); }, [] (double x) { return std::pow (100.0, x); }, 0.0, 1.0, 1e-6, true },
        { "tanh", FastMaths::tanh, [] (double x) { return std::tanh (x); }, -40.0, 40.0, 3e-7, false },
    };
    for (const auto& a : rows)
        EXPECT_LE (worstError (a), a.maxError) << a.name;
}

TEST (FastMaths, VoiceStaysWithin90dBOfTheExactFormulas)
{
    struct Setting
    {
        const char* name;
        Engine::Params params;
        bool automate;
        int hold; // samples each note is held
    };
    Engine::Params heavy;
    heavy.stress = 1.0f;
    heavy.tight = 0.0f;
    heavy.qbite = 1.0f;
    heavy.flask = 1.0f;
    heavy.material = 0.5f;
    heavy.click = 1.0f;
    heavy.snap = 1.0f;
    heavy.output = 6.0f;
    heavy.wave = 0.4f;
    Engine::Params deep;
    deep.octave = -2;
    deep.decay = 1.0f;
    deep.material = 1.0f;
    const Setting settings[] { { "program 0", Engine::Params {}, false, 8000 },
                               { "heavy", heavy, false, 8000 },
                               { "heavy, automated", heavy, true, 8000 },
                               { "deep, long notes", deep, false, 96000 } }; // the phase must not drift

    // Both builds of the render loop: the plain one, and the AVX2 and FMA one
    // where this processor has it.
    for (const bool wide : { false, true })
        for (const auto& s : settings)
        {
            auto fast = preparedEngine (48000.0f, s.params);
            if (wide && ! fast.wideRender)
                continue;
            fast.wideRender = wide;
            const std::string name = std::string (s.name) + (wide ? ", AVX2 build" : ", plain build");
            auto exact = preparedEngine (48000.0f, s.params);
            double worst = 0.0;
            const int notes[] { 28, 40, 31, 52, 36, 45 }; // 36: a kick
            constexpr int chunk = 64;                     // render() as block processing calls it
            float a[chunk], b[chunk];
            long sample = 0;
            for (const int note : notes)
            {
                for (auto* e : { &fast, &exact })
                    noteOn (*e, note, 90);
                // Held, then a release long enough to come to rest.
                for (int i = 0; i < s.hold + 36032; i += chunk, sample += chunk)
                {
                    if (i == s.hold)
                        for (auto* e : { &fast, &exact })
                            noteOff (*e, note);
                    if (s.automate)
                        for (auto* e : { &fast, &exact })
                        {
                            const auto x = static_cast<float> (sample);
                            e->target.cutoff = 0.5f + 0.5f * std::sin (x * 0.0003f);
                            e->target.material = 0.5f + 0.5f * std::sin (x * 0.0002f);
                            e->target.tight = 0.5f + 0.5f * std::sin (x * 0.0005f);
                        }
                    fast.render (a, chunk);
                    exact.render<ExactMaths> (b, chunk);
                    for (int j = 0; j < chunk; ++j)
                        worst = std::max (worst, std::fabs (static_cast<double> (a[j]) - b[j]));
                }
            }
            const double db = 20.0 * std::log10 (std::max (worst, 1e-12));
            RecordProperty (name, std::to_string (db));
            EXPECT_LT (db, -90.0) << name;
        }
}
