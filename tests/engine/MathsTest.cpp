// The fast maths against the standard library, each on the range it claims,
// and the whole voice rendered with both.
#include "EngineFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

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

// A lane function at x, with x in one lane (kLane) and another value of the
// range in the others (so that lanes mixed up show).
constexpr int kLane = 5;
template <class Lanes>
std::function<float (float)> inLane (Lanes lanes, float others)
{
    return [lanes, others] (float x) {
        bulta::Vec8 v = bulta::Vec8 {} + others;
        v[kLane] = x;
        return lanes (v);
    };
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
        // The same for eight lanes at once.
        { "sin2pi lanes", inLane ([] (const bulta::Vec8& v) { return FastMaths::sin2piLanes (v)[kLane]; }, 0.3f), [] (double t) { return std::sin (2.0 * M_PI * t); }, -4.0, 4.0, 2e-7 + 6e-8 * 4 * 2 * M_PI, false },
        { "tan lanes", inLane ([] (const bulta::Vec8& v) { return FastMaths::tanLanes (v)[kLane]; }, 1.2f), [] (double x) { return std::tan (x); }, 0.0, 1.4138, 3e-7, true },
        { "exp2 lanes", inLane ([] (const bulta::Vec8& v) { return FastMaths::exp2Lanes (v)[kLane]; }, -3.0f), [] (double x) { return std::exp2 (x); }, -126.0, 127.0, 2e-7, true },
        { "exp lanes near 0", inLane ([] (const bulta::Vec8& v) { return FastMaths::expLanes (v)[kLane]; }, 5.0f), [] (double x) { return std::exp (x); }, -0.03125, 0.03125, 1e-7, true },
        { "exp lanes", inLane ([] (const bulta::Vec8& v) { return FastMaths::expLanes (v)[kLane]; }, 0.01f), [] (double x) { return std::exp (x); }, -87.0, 88.0, 2e-7 + 6e-8 * 88, true },
        { "log2 lanes", inLane ([] (const bulta::Vec8& v) { return FastMaths::log2Lanes (v)[kLane]; }, 3.0f), [] (double x) { return std::log2 (x); }, 1e-6, 1000.0, 1e-6, false },
        { "pow 0.6 lanes", inLane ([] (const bulta::Vec8& v) { return FastMaths::powLanes (v, 0.6f)[kLane]; }, 0.0f), [] (double x) { return std::pow (x, 0.6); }, 1e-6, 1.0, 1e-6, true },
        { "tanh lanes", inLane ([] (const bulta::Vec8& v) { return FastMaths::tanhLanes (v)[kLane]; }, 0.01f), [] (double x) { return std::tanh (x); }, -40.0, 40.0, 3e-7, false },
    };
    for (const auto& a : rows)
        EXPECT_LE (worstError (a), a.maxError) << a.name;
}

TEST (FastMaths, LanesKeepTheEdgesOfTheScalarFunctions)
{
    // Faults must still show as non-finite output, and the ends of the
    // ranges must hold, in every lane.
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const bulta::Vec8 x { nan, inf, -inf, 200.0f, -200.0f, 0.0f, -0.0f, 1.0f };
    const auto e = FastMaths::exp2Lanes (x);
    for (int j = 0; j < 8; ++j)
        if (std::isnan (x[j]))
            EXPECT_TRUE (std::isnan (e[j])) << j;
        else
            EXPECT_EQ (e[j], FastMaths::exp2 (x[j])) << j;
    const auto p = FastMaths::powLanes (bulta::Vec8 { 0.0f, -1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f }, 0.6f);
    EXPECT_EQ (p[0], 0.0f);
    EXPECT_EQ (p[1], 0.0f);
    EXPECT_EQ (p[2], 1.0f);
    const bulta::Vec8 y { 40.0f, inf, -inf, 1e30f, -1e30f, 0.0f, 0.01f, -0.01f };
    const auto t = FastMaths::tanhLanes (y);
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ (t[j], FastMaths::tanh (y[j])) << j;
}

TEST (FastMaths, LaneMinMaxAndMasksAnswerAsThePlainForms)
{
    // Four-lane min and max are single instructions; they must give what
    // a < b ? a : b and a > b ? a : b give, NaN and signed zeros included.
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] { nan, inf, -inf, 1.0f, -1.0f, 0.0f, -0.0f };
    const auto bitsOf = [] (float x) {
        std::uint32_t b;
        std::memcpy (&b, &x, sizeof b);
        return b;
    };
    for (const float a : values)
        for (const float b : values)
        {
            const bulta::Vec4 va { a, a, a, a }, vb { b, b, b, b };
            EXPECT_EQ (bitsOf (bulta::lanesMin (va, vb)[2]), bitsOf (a < b ? a : b)) << a << " " << b;
            EXPECT_EQ (bitsOf (bulta::lanesMax (va, vb)[2]), bitsOf (a > b ? a : b)) << a << " " << b;
        }

    // Any and all lanes of four and eight, each lane alone set and alone clear.
    const auto check = [] (auto none) {
        auto every = none - 1;
        constexpr int width = static_cast<int> (sizeof none / sizeof none[0]);
        EXPECT_FALSE (bulta::anyLane (none));
        EXPECT_FALSE (bulta::allLanes (none));
        EXPECT_TRUE (bulta::anyLane (every));
        EXPECT_TRUE (bulta::allLanes (every));
        for (int j = 0; j < width; ++j)
        {
            auto one = none, allBut = every;
            one[j] = -1;
            allBut[j] = 0;
            EXPECT_TRUE (bulta::anyLane (one)) << width << " lanes, lane " << j;
            EXPECT_FALSE (bulta::allLanes (one)) << width << " lanes, lane " << j;
            EXPECT_TRUE (bulta::anyLane (allBut)) << width << " lanes, lane " << j;
            EXPECT_FALSE (bulta::allLanes (allBut)) << width << " lanes, lane " << j;
        }
    };
    check (bulta::Mask4 {});
    check (bulta::Mask8 {});
}

TEST (FastMaths, VoiceStaysWithin90dBOfTheExactFormulas)
{
    struct Setting
    {
        const char* name;
        Engine::Params params;
        bool automate;
        int hold;  // samples each note is held
        bool busy; // the busy part below instead of held notes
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
    Engine::Params busy = heavy;
    busy.output = 0.0f;
    busy.wave = 0.0f;
    const Setting settings[] { { "program 0", Engine::Params {}, false, 8000, false },
                               { "heavy", heavy, false, 8000, false },
                               { "heavy, automated", heavy, true, 8000, false },
                               { "deep, long notes", deep, false, 96000, false }, // the phase must not drift
                               { "busy part", busy, true, 0, true } };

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
            constexpr int chunk = 64; // render() as block processing calls it
            float a[chunk], b[chunk];
            const auto compare = [&] (int n) {
                fast.render (a, n);
                exact.render<ExactMaths> (b, n);
                for (int j = 0; j < n; ++j)
                    worst = std::max (worst, std::fabs (static_cast<double> (a[j]) - b[j]));
            };
            if (s.busy)
            {
                // Four seconds of a busy part: a new note every 250 ms over
                // the sounding one (its fade, then the attack and click), a
                // kick every 500 ms, cutoff, fläsk and the pitch bend moved
                // every 10 ms.
                for (long at = 0; at < 4 * 48000;)
                    for (auto* e : { &fast, &exact })
                    {
                        if (at % 480 == 0)
                        {
                            const auto x = static_cast<float> (at);
                            e->target.cutoff = 0.4f + 0.3f * std::sin (x * 0.00007f);
                            e->target.flask = 0.15f + 0.15f * std::sin (x * 0.00004f);
                            e->setBend (8192 + static_cast<int> (8000.0f * std::sin (x * 0.0001f)));
                        }
                        if (at % 12000 == 0)
                        {
                            noteOff (*e, 40 + static_cast<int> (at / 12000 + 6) % 12);
                            noteOn (*e, 40 + static_cast<int> (at / 12000 + 7) % 12, 90);
                        }
                        if (at % 24000 == 0)
                            noteOn (*e, e->target.kicknote, 127);
                        if (e == &exact)
                        {
                            const long next = std::min ((at / 480 + 1) * 480, at + chunk);
                            compare (static_cast<int> (next - at));
                            at = next;
                        }
                    }
            }
            long sample = 0;
            for (const int note : s.busy ? std::vector<int> {} : std::vector<int> { 28, 40, 31, 52, 36, 45 }) // 36: a kick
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
                    compare (chunk);
                }
            }
            const double db = 20.0 * std::log10 (std::max (worst, 1e-12));
            RecordProperty (name, std::to_string (db));
            EXPECT_LT (db, -90.0) << name;
        }
}
