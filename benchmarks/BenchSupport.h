#pragma once

#include "engine/Engine.h"
#include "engine/FloatMode.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace bulta::bench
{
constexpr double kRate = 48000.0;

// Denormals flushed to zero, as processBlock runs the voice.
using FlushDenormals = fpmode::ScopedFlushDenormals;

// Counters shared by the benchmarks: CPU time per output sample (shown with
// an SI prefix, "60n" = 60 ns) and seconds of 48 kHz audio rendered per CPU
// second, the realtime factor (shown as a rate, "/s").
template <class State>
void reportSpeed (State& state, double samples)
{
    using C = benchmark::Counter;
    state.counters["per_sample"] = C (samples, C::kIsRate | C::kInvert);
    state.counters["x_realtime"] = C (samples / kRate, C::kIsRate);
}

// Releases the previous note and plays the next one: a new attack, so the
// voice sounds (and costs) in full for the whole measurement.
inline void strike (Engine& e, int previous, int note, int velocity = 100)
{
    const std::uint8_t release[3] { 0x80, static_cast<std::uint8_t> (previous), 0 };
    const std::uint8_t play[3] { 0x90, static_cast<std::uint8_t> (note), static_cast<std::uint8_t> (velocity) };
    e.handleMidi (release, 3);
    e.handleMidi (play, 3);
}

// The note struck at the k-th strike: a line over an octave, never the kick.
inline int noteOfStrike (long k) { return 38 + static_cast<int> (k % 12); }

// Largest difference, in dB of full scale, between the fast voice and the
// voice with the standard library's maths over `seconds`, each driven by
// play<Maths> (engine, out, from, n), which renders samples from .. from+n-1.
// Both run through render() in pieces of 32 samples, as block processing
// runs the voice (render() picks the build of its loop for this processor).
template <class Play>
double playedErrorVsExactDb (const Engine::Params& params, double seconds, Play play)
{
    const FlushDenormals ftz;
    Engine fast, exact;
    for (auto* e : { &fast, &exact })
    {
        e->target = params;
        e->prepare (static_cast<float> (kRate));
    }
    constexpr long piece = 32;
    float a[piece], b[piece];
    double worst = 0.0;
    const long total = static_cast<long> (seconds * kRate);
    for (long i = 0; i < total; i += piece)
    {
        play.template operator()<FastMaths> (fast, a, i, static_cast<int> (piece));
        play.template operator()<ExactMaths> (exact, b, i, static_cast<int> (piece));
        for (long j = 0; j < piece; ++j)
            worst = std::max (worst, std::fabs (static_cast<double> (a[j]) - b[j]));
    }
    return 20.0 * std::log10 (std::max (worst, 1.0e-15));
}

// A struck note every half second; `automate` moves the target per piece.
inline double errorVsExactDb (const Engine::Params& params, double seconds,
                              const std::function<void (Engine::Params&, long)>& automate = {})
{
    return playedErrorVsExactDb (params, seconds,
                                 [&automate]<class Maths> (Engine& e, float* out, long from, int n) {
                                     if (from % 24000 == 0)
                                         strike (e, noteOfStrike (from / 24000 - 1), noteOfStrike (from / 24000));
                                     if (automate)
                                         automate (e.target, from);
                                     e.render<Maths> (out, n);
                                 });
}

// The busy part: an arrangement rather than a held note. Stress 1, tight 0,
// Q-bite 1, material between two rows; cutoff and fläsk automated with a new
// value every 10 ms (fläsk within 0 .. 0.3, where stress 1 does not push it
// to its limit), a new note every 250 ms (the sounding one fades out first,
// then the attack and its click) and a kick every 500 ms, on the note.
struct BusyArrangement
{
    static constexpr long kAutomateEvery = 480; // 10 ms at 48 kHz
    static constexpr long kNoteEvery = 12000;   // 250 ms
    static constexpr long kKickEvery = 24000;   // 500 ms
    static_assert (kNoteEvery % kAutomateEvery == 0 && kKickEvery % kAutomateEvery == 0);

    static Engine::Params params()
    {
        Engine::Params p;
        p.stress = 1.0f;
        p.tight = 0.0f;
        p.qbite = 1.0f;
        p.material = 0.5f; // between Vinyl and Relä
        p.click = 1.0f;
        p.snap = 1.0f;
        return p;
    }

    static void automate (Engine::Params& t, long sample)
    {
        const double seconds = static_cast<double> (sample) / kRate;
        t.cutoff = static_cast<float> (0.4 + 0.3 * std::sin (2.0 * M_PI * 0.5 * seconds));
        t.flask = static_cast<float> (0.15 + 0.15 * std::sin (2.0 * M_PI * 0.35 * seconds));
    }

    // Renders samples from .. from+n-1 of the part, each automation step and
    // event on its own sample.
    template <class Maths>
    static void play (Engine& e, float* out, long from, int n)
    {
        const long end = from + n;
        for (long s = from; s < end;)
        {
            if (s % kAutomateEvery == 0)
                automate (e.target, s);
            if (s % kNoteEvery == 0)
                strike (e, noteOfStrike (s / kNoteEvery - 1), noteOfStrike (s / kNoteEvery));
            if (s % kKickEvery == 0)
            {
                const std::uint8_t kick[3] { 0x90, static_cast<std::uint8_t> (e.target.kicknote), 0x7f };
                e.handleMidi (kick, 3);
            }
            const long next = std::min (end, (s / kAutomateEvery + 1) * kAutomateEvery);
            e.render<Maths> (out + (s - from), static_cast<int> (next - s));
            s = next;
        }
    }
};
} // namespace bulta::bench
