// The voice alone, 512 samples per call, as block processing drives it.
// HeldNote: program 0 with a note sounding throughout (a new note every half
// second, so the body never decays to silence); HeldNoteExactMaths: the same
// with the standard library's maths (the reference); Heaviest: stress 1,
// tight 0, qbite 1, material between two rows, three parameters automated;
// BusyPart: the arrangement of BusyArrangement (BenchSupport.h), a new note every
// 250 ms, a kick every 500 ms, cutoff and fläsk automated every 10 ms;
// Silence: no note. HeldNoteHQ and BusyPartHQ: HeldNote and BusyPart with
// the high-quality body (engine/Quality.h). error_dB is the largest
// difference from the reference over four seconds, in dB of full scale.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <array>
#include <cmath>

using bulta::Engine;
using namespace bulta::bench;

namespace
{
constexpr int kBlock = 512;
constexpr int kStrikeEvery = 47; // blocks: a new note about every half second

// The busy part's settings with fläsk at its top.
Engine::Params heaviest()
{
    Engine::Params p = BusyArrangement::params();
    p.flask = 1.0f;
    return p;
}

// Continuous automation of three parameters, a new value every 32 samples.
void automate (Engine::Params& t, long sample)
{
    const float x = static_cast<float> (sample) * 1.0e-4f;
    t.cutoff = 0.5f + 0.5f * std::sin (x);
    t.material = 0.5f + 0.3f * std::sin (1.3f * x);
    t.decay = 0.5f + 0.4f * std::sin (0.7f * x);
}

template <class Maths>
void renderNotes (benchmark::State& state, const Engine::Params& params, bool automated, bool strikeNotes,
                  bulta::Quality quality = bulta::Quality::normal)
{
    const FlushDenormals ftz;
    Engine e;
    e.target = params;
    e.prepare (static_cast<float> (kRate));
    e.setQuality (quality);
    std::array<float, kBlock> out {};
    long block = 0;
    for (auto _ : state)
    {
        if (strikeNotes && block % kStrikeEvery == 0)
            strike (e, noteOfStrike (block / kStrikeEvery - 1), noteOfStrike (block / kStrikeEvery));
        if (automated)
            for (int i = 0; i < kBlock; i += 32)
            {
                automate (e.target, block * kBlock + i);
                e.render<Maths> (out.data() + i, 32);
            }
        else
            e.render<Maths> (out.data(), kBlock);
        benchmark::DoNotOptimize (out.data());
        ++block;
    }
    reportSpeed (state, static_cast<double> (state.iterations()) * kBlock);
}

void HeldNote (benchmark::State& state)
{
    renderNotes<bulta::FastMaths> (state, Engine::Params {}, false, true);
    state.counters["error_dB"] = errorVsExactDb (Engine::Params {}, 4.0);
}

void HeldNoteExactMaths (benchmark::State& state)
{
    renderNotes<bulta::ExactMaths> (state, Engine::Params {}, false, true);
}

void Heaviest (benchmark::State& state)
{
    renderNotes<bulta::FastMaths> (state, heaviest(), true, true);
    state.counters["error_dB"] = errorVsExactDb (heaviest(), 4.0, automate);
}

void HeldNoteHQ (benchmark::State& state)
{
    renderNotes<bulta::FastMaths> (state, Engine::Params {}, false, true, bulta::Quality::high);
}

void busyPart (benchmark::State& state, bulta::Quality quality)
{
    const FlushDenormals ftz;
    Engine e;
    e.target = BusyArrangement::params();
    e.prepare (static_cast<float> (kRate));
    e.setQuality (quality);
    std::array<float, kBlock> out {};
    long from = 0;
    for (auto _ : state)
    {
        BusyArrangement::play<bulta::FastMaths> (e, out.data(), from, kBlock);
        benchmark::DoNotOptimize (out.data());
        from += kBlock;
    }
    reportSpeed (state, static_cast<double> (from));
}

void BusyPart (benchmark::State& state)
{
    busyPart (state, bulta::Quality::normal);
    state.counters["error_dB"] = playedErrorVsExactDb (BusyArrangement::params(), 4.0,
                                                       []<class Maths> (Engine& en, float* o, long at, int n) { BusyArrangement::play<Maths> (en, o, at, n); });
}

void BusyPartHQ (benchmark::State& state)
{
    busyPart (state, bulta::Quality::high);
}

void Silence (benchmark::State& state)
{
    renderNotes<bulta::FastMaths> (state, Engine::Params {}, false, false);
}
} // namespace

BENCHMARK (HeldNote);
BENCHMARK (HeldNoteHQ);
BENCHMARK (HeldNoteExactMaths);
BENCHMARK (Heaviest);
BENCHMARK (BusyPart);
BENCHMARK (BusyPartHQ);
BENCHMARK (Silence);
