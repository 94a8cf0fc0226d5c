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
        { "exp2 rounded", FastMaths::exp2Rounded, [] (double x) { return static_cast<double> (static_cast<float> (std::exp2 (x))); }, -126.0, 127.0, 1.2e-7, true }, // the same float, or the next in a tie
        // The lanes forms, with other values in the other lanes.
        { "sin2pi lanes", inLane ([] (const bulta::Vec8& v) { return FastMaths::sin2piLanes (v)[kLane]; }, 0.3f), [] (double t) { return std::sin (2.0 * M_PI * t); }, -4.0, 4.0, 2e-7 + 6e-8 * 4 * 2 * M_PI, false },
        { "sin lanes", inLane ([] (const bulta::Vec8& v) { return FastMaths::sinLanes (v)[kLane]; }, -7.0f), [] (double x) { return std::sin (x); }, -16.0, 16.0, 2e-6, false },
        { "tan lanes", inLane ([] (const bulta::Vec8& v) { return FastMaths::tanLanes (v)[kLane]; }, 1.2f), [] (double x) { return std::tan (x); }, 0.0, 1.4138, 3e-7, true },
        { "exp2 lanes", inLane ([] (const bulta::Vec8& v) { return FastMaths::exp2Lanes (v)[kLane]; }, -3.0f), [] (double x) { return std::exp2 (x); }, -126.0, 127.0, 2e-7, true },
        { "exp lanes near 0", inLane ([] (const bulta::Vec8& v) { return FastMaths::expLanes (v)[kLane]; }, 5.0f), [] (double x) { return std::exp (x); }, -0.03125, 0.03125, 1e-7, true },
        { "exp lanes", inLane ([] (const bulta::Vec8& v) { return FastMaths::expLanes (v)[kLane]; }, 0.01f), [] (double x) { return std::exp (x); }, -87.0, 88.0, 2e-7 + 6e-8 * 88, true },
        { "log2 lanes", inLane ([] (const bulta::Vec8& v) { return FastMaths::log2Lanes (v)[kLane]; }, 3.0f), [] (double x) { return std::log2 (x); }, 1e-6, 1000.0, 1e-6, false },
        { "pow 0.6 lanes", inLane ([] (const bulta::Vec8& v) { return FastMaths::powLanes (v, 0.6f)[kLane]; }, 0.0f), [] (double x) { return std::pow (x, 0.6); }, 1e-6, 1.0, 1e-6, true },
        { "pow 100^x lanes", inLane ([] (const bulta::Vec8& v) { return FastMaths::powBaseLanes (100.0f, 6.64385619f, v)[kLane]; }, 0.5f), [] (double x) { return std::pow (100.0, x); }, 0.0, 1.0, 1e-6, true },
        { "tanh lanes", inLane ([] (const bulta::Vec8& v) { return FastMaths::tanhLanes (v)[kLane]; }, 0.01f), [] (double x) { return std::tanh (x); }, -40.0, 40.0, 3e-7, false },
    };
    for (const auto& a : rows)
        EXPECT_LE (worstError (a), a.maxError) << a.name;
}

TEST (FastMaths, LanesKeepTheEdgesOfTheirRanges)
{
    // Faults must still show as non-finite output, and the ends of the
    // ranges must hold, in every lane.
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float smallest = 1.17549435e-38f; // 2^-126
    const bulta::Vec8 x { nan, inf, -inf, 200.0f, -200.0f, 0.0f, -0.0f, 1.0f };
    const float exp2Wanted[] { nan, inf, smallest, inf, smallest, 1.0f, 1.0f, 2.0f };
    const auto e = FastMaths::exp2Lanes (x);
    for (int j = 0; j < 8; ++j)
        if (std::isnan (exp2Wanted[j]))
            EXPECT_TRUE (std::isnan (e[j])) << j;
        else
            EXPECT_FLOAT_EQ (e[j], exp2Wanted[j]) << j;
    const auto p = FastMaths::powLanes (bulta::Vec8 { 0.0f, -1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f }, 0.6f);
    EXPECT_EQ (p[0], 0.0f);
    EXPECT_EQ (p[1], 0.0f);
    EXPECT_EQ (p[2], 1.0f);
    const bulta::Vec8 y { 40.0f, inf, -inf, 1e30f, -1e30f, 0.0f, 0.01f, -0.01f };
    const auto t = FastMaths::tanhLanes (y);
    for (int j = 0; j < 8; ++j)
    {
        EXPECT_TRUE (std::isfinite (t[j])) << j;
        EXPECT_NEAR (t[j], std::tanh (static_cast<double> (y[j])), 3e-7) << j;
    }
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

namespace
{
// The fast voice may differ from the exact one by this much at most, in dB
// of full scale.
constexpr double kLimitDb = -90.0;
constexpr int kChunk = 64; // render() as block processing calls it
constexpr float kRate = 48000.0f;

// Two voices with the same settings, one rendered with the fast maths in the
// chosen build of its render loop, the other with the exact formulas; each
// change reaches both, and the largest difference so far is kept.
struct VoicePair
{
    Engine fast, exact;
    bool available = true; // the chosen build runs on this processor
    double worst = 0.0;
    long compared = 0;   // samples compared so far
    long firstOver = -1; // first sample beyond the limit, -1 while none is

    VoicePair (const Engine::Params& params, bool wide, bulta::Quality quality = bulta::Quality::normal)
        : fast (preparedEngine (kRate, params)), exact (preparedEngine (kRate, params))
    {
        available = ! wide || fast.wideRender;
        fast.wideRender = wide;
        fast.setQuality (quality);
        exact.setQuality (quality);
    }

    template <class Change>
    void both (Change change)
    {
        change (fast);
        change (exact);
    }

    void compare (int n)
    {
        const double limit = std::pow (10.0, kLimitDb / 20.0);
        float a[kChunk], b[kChunk];
        fast.render (a, n);
        exact.render<ExactMaths> (b, n);
        for (int j = 0; j < n; ++j, ++compared)
        {
            const double d = std::fabs (static_cast<double> (a[j]) - b[j]);
            worst = std::max (worst, d);
            if (d >= limit && firstOver < 0)
                firstOver = compared;
        }
    }

    double worstDb() const { return 20.0 * std::log10 (std::max (worst, 1e-12)); }
};

// Plays a part for length samples: act (at) makes the changes due at sample
// at and returns the next sample that has some; between them the voices
// render in calls of up to kChunk samples, so calls of odd lengths begin
// wherever a change falls.
template <class Act>
void play (VoicePair& v, long length, Act act)
{
    long due = 0;
    for (long at = 0; at < length;)
    {
        if (at == due)
            due = act (at);
        const long end = std::min ({ due, at + kChunk, length });
        v.compare (static_cast<int> (end - at));
        at = end;
    }
}

// The first sample after at that falls on offset + a multiple of period.
long nextOf (long at, long period, long offset = 0)
{
    return offset + ((at - offset) / period + 1) * period;
}

// A smoothed field's legal range: the output in dB, the others 0 .. 1.
std::pair<float, float> rangeOf (float Engine::Params::*field)
{
    return field == &Engine::Params::output ? std::pair { -24.0f, 6.0f } : std::pair { 0.0f, 1.0f };
}

// Six notes, each held and then released long enough to come to rest (36:
// a kick); automate moves cutoff, material and tight every chunk.
void playHeldNotes (VoicePair& v, int hold, bool automate)
{
    long sample = 0;
    for (const int note : { 28, 40, 31, 52, 36, 45 })
    {
        v.both ([&] (Engine& e) { noteOn (e, note, 90); });
        for (int i = 0; i < hold + 36032; i += kChunk, sample += kChunk)
        {
            if (i == hold)
                v.both ([&] (Engine& e) { noteOff (e, note); });
            if (automate)
                v.both ([&] (Engine& e) {
                    const auto x = static_cast<float> (sample);
                    e.target.cutoff = 0.5f + 0.5f * std::sin (x * 0.0003f);
                    e.target.material = 0.5f + 0.5f * std::sin (x * 0.0002f);
                    e.target.tight = 0.5f + 0.5f * std::sin (x * 0.0005f);
                });
            v.compare (kChunk);
        }
    }
}

// Four seconds of a busy part: a new note every 250 ms over the sounding one
// (its fade, then the attack and click), a kick every 500 ms and the pitch
// bend moved every 10 ms. moveFields (e, at) moves the parameters: called at
// every sample it names with nextMove (at), and every 10 ms if that is 0.
template <class Move, class Next>
void playBusyPart (VoicePair& v, Move moveFields, Next nextMove)
{
    constexpr long bendPeriod = 480, notePeriod = 12000, kickPeriod = 24000;
    long move = 0;
    play (v, 4 * 48000, [&] (long at) {
        if (at == move)
        {
            v.both ([&] (Engine& e) { moveFields (e, at); });
            move = nextMove (at);
        }
        if (at % bendPeriod == 0)
            v.both ([&] (Engine& e) { e.setBend (8192 + static_cast<int> (8000.0f * std::sin (static_cast<float> (at) * 0.0001f))); });
        if (at % notePeriod == 0)
            v.both ([&] (Engine& e) {
                noteOff (e, 40 + static_cast<int> (at / notePeriod + 6) % 12);
                noteOn (e, 40 + static_cast<int> (at / notePeriod + 7) % 12, 90);
            });
        if (at % kickPeriod == 0)
            v.both ([&] (Engine& e) { noteOn (e, e.target.kicknote, 127); });
        return std::min ({ move, nextOf (at, bendPeriod), nextOf (at, notePeriod), nextOf (at, kickPeriod) });
    });
}

// Three seconds of notes with one smoothed field swept across its range, its
// target moved in steps every few milliseconds with now and then a rest long
// enough to settle: a note every 125 ms, held 94 ms or released after 31 ms
// (down to silence, so that the silent voice meets moving fields, or into a
// fade of the next note start), and a kick every 500 ms.
void sweepField (VoicePair& v, float Engine::Params::*field)
{
    // Where the target goes, as shares of the range: a staircase up and down
    // in eighths, then jumps between the ends and the middle.
    constexpr float stops[] { 0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f, 0.875f, 0.75f, 0.625f,
                              0.5f, 0.375f, 0.25f, 0.125f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f, 0.3f, 0.7f };
    constexpr long holds[] { 144, 96, 240, 200, 4800 }; // samples at each stop, in turn
    constexpr int notes[] { 28, 40, 31, 52, 45 };
    constexpr long notePeriod = 6000, kickPeriod = 24000, kickOffset = 2000;
    const float low = rangeOf (field).first, high = rangeOf (field).second;
    const auto noteOf = [&] (long n) { return notes[n % std::ssize (notes)]; };
    const auto heldFor = [] (long n) { return n % 2 == 0 ? 4500L : 1500L; };
    long step = 0, nextStep = 0;
    play (v, 3 * 48000, [&] (long at) {
        if (at == nextStep)
        {
            const float value = low + (high - low) * stops[step % std::ssize (stops)];
            v.both ([&] (Engine& e) { e.target.*field = value; });
            nextStep = at + holds[step % std::ssize (holds)];
            ++step;
        }
        const long n = at / notePeriod, into = at % notePeriod;
        if (into == 0)
            v.both ([&] (Engine& e) { noteOn (e, noteOf (n), 90); });
        if (into == heldFor (n))
            v.both ([&] (Engine& e) { noteOff (e, noteOf (n)); });
        if (at % kickPeriod == kickOffset)
            v.both ([&] (Engine& e) { noteOn (e, e.target.kicknote, 127); });
        const long release = into < heldFor (n) ? at - into + heldFor (n) : nextOf (at, notePeriod);
        return std::min ({ nextStep, release, nextOf (at, kickPeriod, kickOffset) });
    });
}
} // namespace

TEST (FastMaths, VoiceStaysWithin90dBOfTheExactFormulas)
{
    struct Setting
    {
        const char* name;
        Engine::Params params;
        bool automate;
        int hold;  // samples each note is held
        bool busy; // the busy part below instead of held notes
        bulta::Quality quality = bulta::Quality::normal;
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
                               { "busy part", busy, true, 0, true },
                               { "heavy, HQ", heavy, false, 8000, false, bulta::Quality::high },
                               { "busy part, HQ", busy, true, 0, true, bulta::Quality::high } };

    const auto check = [] (const VoicePair& v, const std::string& name) {
        const double db = v.worstDb();
        RecordProperty (name, std::to_string (db));
        EXPECT_LT (db, kLimitDb) << name << ": first beyond at sample " << v.firstOver;
    };
    // Both builds of the render loop: the plain one, and the AVX2 and FMA one
    // where this processor has it.
    for (const bool wide : { false, true })
    {
        const std::string build = wide ? ", AVX2 build" : ", plain build";
        for (const auto& s : settings)
        {
            VoicePair v (s.params, wide, s.quality);
            if (! v.available)
                continue;
            if (s.busy)
                // Cutoff and fläsk moved every 10 ms.
                playBusyPart (
                    v,
                    [] (Engine& e, long at) {
                        const auto x = static_cast<float> (at);
                        e.target.cutoff = 0.4f + 0.3f * std::sin (x * 0.00007f);
                        e.target.flask = 0.15f + 0.15f * std::sin (x * 0.00004f);
                    },
                    [] (long at) { return nextOf (at, 480); });
            else
                playHeldNotes (v, s.hold, s.automate);
            check (v, s.name + build);
        }

        // Every smoothed field swept alone, the others at their defaults.
        for (std::size_t i = 0; i < std::size (Engine::kSmoothed); ++i)
        {
            VoicePair v (Engine::Params {}, wide);
            if (! v.available)
                continue;
            sweepField (v, Engine::kSmoothed[i]);
            check (v, "smoothed field " + std::to_string (i) + " swept" + build);
        }

        // The busy part with every smoothed field moving at once, each on its
        // own course: a new target every 2 to 14 ms along a slow sine of its
        // own period and phase, across its range; in turn two or three of
        // them rest for 200 ms and settle while the others move.
        VoicePair v (busy, wide);
        if (! v.available)
            continue;
        const auto interval = [] (long i) { return 97 + 53 * i; };
        playBusyPart (
            v,
            [&] (Engine& e, long at) {
                for (long i = 0; i < std::ssize (Engine::kSmoothed); ++i)
                {
                    if (at % interval (i) != 0 || (at / 9600 + i) % 5 == 0)
                        continue;
                    const auto [low, high] = rangeOf (Engine::kSmoothed[i]);
                    const double course = std::sin (2.0 * M_PI * static_cast<double> (at) / static_cast<double> (33600 + 11040 * i) + 1.1 * static_cast<double> (i));
                    e.target.*Engine::kSmoothed[i] = low + (high - low) * static_cast<float> (0.5 + 0.5 * course);
                }
            },
            [&] (long at) {
                long next = at + interval (0);
                for (long i = 0; i < std::ssize (Engine::kSmoothed); ++i)
                    next = std::min (next, nextOf (at, interval (i)));
                return next;
            });
        check (v, "busy part, every field moving" + build);
    }
}
