#pragma once

#include "engine/Engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <xmmintrin.h>

namespace bulta::bench
{
constexpr double kRate = 48000.0;

// Flush-to-zero and denormals-are-zero, as processBlock runs the voice.
struct FlushDenormals
{
    unsigned int saved = _mm_getcsr();
    FlushDenormals() { _mm_setcsr (saved | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr (saved); }
};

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
// voice with the standard library's maths over `seconds` of a struck note
// every half second; `automate` moves the target per block of 32 samples.
inline double errorVsExactDb (const Engine::Params& params, double seconds,
                              const std::function<void (Engine::Params&, long)>& automate = {})
{
    const FlushDenormals ftz;
    Engine fast, exact;
    for (auto* e : { &fast, &exact })
    {
        e->target = params;
        e->prepare (static_cast<float> (kRate));
    }
    // In pieces of 32 samples through render(), as block processing runs
    // the voice (render() picks the build of its loop for this processor).
    constexpr long piece = 32;
    float a[piece], b[piece];
    double worst = 0.0;
    const long total = static_cast<long> (seconds * kRate);
    for (long i = 0; i < total; i += piece)
    {
        if (i % 24000 == 0)
            for (auto* e : { &fast, &exact })
                strike (*e, noteOfStrike (i / 24000 - 1), noteOfStrike (i / 24000));
        if (automate)
            for (auto* e : { &fast, &exact })
                automate (e->target, i);
        fast.render<FastMaths> (a, piece);
        exact.render<ExactMaths> (b, piece);
        for (long j = 0; j < piece; ++j)
            worst = std::max (worst, std::fabs (static_cast<double> (a[j]) - b[j]));
    }
    return 20.0 * std::log10 (std::max (worst, 1.0e-15));
}
} // namespace bulta::bench
