// The fast maths render loop: the voice a piece of samples at a time, with
// the values that stay unchanged or move smoothly worked out ahead in vector
// lanes (see "Shortcuts" in Engine.h). Two builds of it: the plain one for
// any x86-64, and one for processors with AVX2 and FMA. Also the entry
// points, tick() and render(), which run it or the reference.
#include "engine/Engine.h"

#include "engine/OutputStage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>

namespace bulta
{
namespace
{
    // Lanes side by side: eight in the AVX2 build, four in the portable one
    // (whose 128-bit registers hold four).
    template <bool wide>
    using LanesOf = std::conditional_t<wide, Vec8, Vec4>;
    constexpr int roundUpToLanes (int n) noexcept { return (n + 7) & ~7; }
    // Exact equality, on purpose: a state counts as at rest only when it is
    // exactly 0. NaN never equals anything.
    bool same (float a, float b) noexcept { return std::equal_to<float>() (a, b); }
} // namespace

// What a piece works out ahead of the filters, one entry per sample; the
// entries past len up to whole lanes are 0.
struct Engine::Piece
{
    alignas (32) float levels[kPiece], filterEnvs[kPiece], keytrack[kPiece], f0[kPiece]; // envelopes, keytrack
    float notes[kPiece], sweeps[kPiece];                                                 // the pitch the oscillator plays, and its sweep
    float pitchAfter[kPiece], bendAfter[kPiece];                                         // the pitch and bend each sample left
    bool sounding = false;                                                               // the amplitude envelope is above 0 somewhere in the piece
    Oscillator::Voiced voiced[kPiece];                                                   // the oscillator's sub-samples
    alignas (32) float a1[kPiece], a2[kPiece], a3[kPiece];                               // the tone filter's coefficients
    float clickSamples[kPiece];
    std::uint32_t noiseAfter[kPiece]; // the noise state each click sample left
    int clicks = 0;                   // samples of the piece the click runs for
    alignas (32) float mixed[kPiece]; // after the mix
    int lanes = 0;                    // len, up to whole lanes
};

// One piece of the voice: the blocks in the order of the signal chain.
template <bool wide>
inline int Engine::renderPiece (float* out, int len) noexcept
{
    // The parameters and what they derive, for every sample of the piece;
    // nothing to do while current stays unchanged.
    Params first = current;
    if (! controls.settled || ! controls.derived.valid)
        controls.run<LanesOf<wide>> (len, target, current, first);
    else if (! controls.piece.constant)
        controls.fillConstant (current.wave);

    // A pending note start falls on the first sample of a piece (renderSpan()
    // ends the one before there): after the fade, with the parameters of that
    // sample.
    if (noteStartDue())
        startPendingNote (first);

    Piece p;
    runAhead<wide> (p, len);
    runFilters<wide> (p, len);
    return runOutput<wide> (p, out, len);
}

// The envelopes, the oscillator, the tone filter's coefficients and the
// click depend on nothing the filters compute: they run ahead for the piece.
template <bool wide>
inline void Engine::runAhead (Piece& p, int len) noexcept
{
    using V = LanesOf<wide>;
    using Maths = FastMaths;
    const auto& r = controls.piece;

    for (int k = 0; k < len; ++k)
    {
        if (retriggerPending)
            fadeBeforeNoteStart();
        env.step (r.decayCoef[k], r.releaseCoef[k]);
        p.levels[k] = env.level;
        p.filterEnvs[k] = env.filter;
        p.notes[k] = env.note (current.octave);
        p.sweeps[k] = env.sweepSemitones();
        p.pitchAfter[k] = env.pitch;
        p.bendAfter[k] = env.bend;
        p.sounding |= ! (env.level <= 0.0f);
    }
    // Silent body: in a piece where the amplitude envelope stays exactly 0
    // (it is never negative) the oscillator and the filters are skipped; the
    // next note start clears them and the phase, so skipped work cannot
    // reach the output.
    if (p.sounding)
        for (int k = 0; k < len; ++k)
        {
            osc.run<Maths> (p.voiced[k], p.notes[k], p.sweeps[k], Oscillator::Shape { r.wave[k], r.drive[k], r.bias[k], r.offset[k] },
                            sampleRate);
            p.keytrack[k] = p.voiced[k].keytrack;
            p.f0[k] = p.voiced[k].f0;
        }
    else
        for (int k = 0; k < len; ++k)
            p.keytrack[k] = p.f0[k] = 0.0f;
    p.lanes = roundUpToLanes (len);
    for (int k = len; k < p.lanes; ++k)
        p.levels[k] = p.filterEnvs[k] = p.keytrack[k] = p.f0[k] = 0.0f;

    // The tone filter's coefficients, in lanes: keytracked cutoff opened by
    // the filter envelope.
    const ToneFilter::Inputs in { r.cutoffBase, p.keytrack, p.f0, r.envAmount, p.filterEnvs, r.toneK };
    toneFilter.coefficients<Maths, V> ({ p.a1, p.a2, p.a3 }, in, filterVelocity(), p.lanes);

    // The click: its tones and envelopes in lanes.
    p.clicks = click.running() ? std::min (len, click.left()) : 0;
    if (p.clicks > 0)
        click.run<Maths, V> (p.clickSamples, p.noiseAfter, p.clicks, sampleRate);
}

// The decimation, the tone filter, the body gain and the mix, sample by
// sample.
template <bool wide>
inline void Engine::runFilters (Piece& p, int len) noexcept
{
    const auto& r = controls.piece;
    for (int k = 0; k < len; ++k)
    {
        float b = 0.0f;
        if (p.sounding)
        {
            float clean, shapedLp;
            osc.decimate<FastMaths, wide> (p.voiced[k], clean, shapedLp);
            const float y = toneFilter.run (clean, shapedLp, r.meatHarm[k], r.toneK[k], p.a1[k], p.a2[k], p.a3[k], r.bpMix[k], r.yScale[k]);
            b = bodyOf (y, p.levels[k]);
        }
        const float c = k < p.clicks ? p.clickSamples[k] : 0.0f;
        p.mixed[k] = mix (b * r.bodyNorm[k], c);
    }
    for (int k = len; k < p.lanes; ++k)
        p.mixed[k] = 0.0f;
}

// The output stage depends on nothing but the sample: in lanes. Returns the
// samples rendered: len, or fewer after a fault.
template <bool wide>
inline int Engine::runOutput (Piece& p, float* out, int len) noexcept
{
    const auto& r = controls.piece;
    const int fault = osc.quality == Quality::high ? runOutputOversampled<wide> (p, len)
                                                   : OutputStage::run<FastMaths, LanesOf<wide>> (p.mixed, r.sHi, r.outGain, p.lanes);
    if (fault >= len)
    {
        std::copy_n (p.mixed, len, out);
        return len;
    }
    // A fault (overflow, NaN) silences the voice at the sample where it
    // shows, which gives 0; the rest of the piece is rendered afresh from there,
    // with the pitch and the noise this sample left (reset() keeps both, and
    // sets afresh every state the filters and the mix ran past it).
    std::copy_n (p.mixed, fault, out);
    out[fault] = 0.0f;
    reset();
    env.pitch = p.pitchAfter[fault];
    env.bend = p.bendAfter[fault];
    if (fault < p.clicks)
        click.noiseState = p.noiseAfter[fault];
    return fault + 1;
}

// High quality: the output stage at four times the rate, each sample up and
// down again by the oversampler. Returns the first sample one of whose
// sub-samples fails the fault check, or len.
template <bool wide>
inline int Engine::runOutputOversampled (Piece& p, int len) noexcept
{
    const auto& r = controls.piece;
    constexpr int kUp = 4 * kPiece;
    alignas (32) float up[kUp], sHi[kUp], gain[kUp];
    for (int k = 0; k < len; ++k)
    {
        oversampledOutput.up (p.mixed[k], up + 4 * k);
        for (int j = 0; j < 4; ++j)
        {
            sHi[4 * k + j] = r.sHi[k];
            gain[4 * k + j] = r.outGain[k];
        }
    }
    // Whole lanes: four sub-samples of silence past the last where eight
    // lanes need them.
    const int count = roundUpToLanes (4 * len);
    for (int j = 4 * len; j < count; ++j)
        up[j] = sHi[j] = gain[j] = 0.0f;
    const int fault = OutputStage::run<FastMaths, LanesOf<wide>> (up, sHi, gain, count);
    for (int k = 0; k < len; ++k)
        p.mixed[k] = oversampledOutput.down (up + 4 * k);
    return fault < 4 * len ? fault / 4 : len;
}

template <bool wide>
inline void Engine::renderSpan (float* out, int n) noexcept
{
    for (int i = 0; i < n;)
    {
        int len = std::min (kPiece, n - i);
        if (retriggerPending && retriggerLeft > 1)
            len = std::min (len, retriggerLeft - 1); // the note start begins the next piece
        i += renderPiece<wide> (out + i, len);
    }
}

void Engine::renderPlain (float* out, int n) noexcept
{
    renderSpan<false> (out, n);
}

#if BULTA_WIDE_RENDER
__attribute__ ((target ("avx2,fma"))) void Engine::renderWide (float* out, int n) noexcept
{
    renderSpan<true> (out, n);
}
#endif

// ---- the entry points -----------------------------------------------------------

bool Engine::atRest() const noexcept
{
    return controls.isSettled (target, current) && env.stage == EnvStage::idle && env.level <= 0.0f && ! retriggerPending && ! click.running()
           && duck.atRest() && same (mixer.dcBlock.s1, 0.0f) && same (mixer.dcBlock.s2, 0.0f);
}

template <class Maths>
float Engine::tick() noexcept
{
    if constexpr (! Maths::takesShortcuts)
        return tickReference();
    else
    {
        // The render loop for one sample, in the build render() runs, so
        // that both give the same samples.
        controls.settled = controls.isSettled (target, current);
        float v;
        renderBuild (&v, 1);
        return v;
    }
}

template <class Maths>
void Engine::render (float* out, int n) noexcept
{
    if constexpr (! Maths::takesShortcuts)
    {
        for (int i = 0; i < n; ++i)
            out[i] = tickReference();
    }
    else
    {
        controls.settled = controls.isSettled (target, current); // the pieces keep it up to date
        if (n > 0 && atRest())
        {
            // Nothing sounds, nothing moves: every sample would be exactly 0.
            // Of the state only the meter's fall is observable; the pitch and
            // the sweep and filter envelopes are set afresh by the next note
            // start.
            std::fill (out, out + n, 0.0f);
            float p = mixer.peak;
            for (int i = 0; i < n; ++i)
                p *= mixer.peakRelease;
            mixer.peak = p;
            mixer.duckDepth = 0.0f;
            return;
        }
        renderBuild (out, n);
    }
}

void Engine::renderBuild (float* out, int n) noexcept
{
#if BULTA_WIDE_RENDER
    if (wideRender)
    {
        renderWide (out, n);
        return;
    }
#endif
    renderPlain (out, n);
}

template float Engine::tick<FastMaths>() noexcept;
template float Engine::tick<ExactMaths>() noexcept;
template void Engine::render<FastMaths> (float*, int) noexcept;
template void Engine::render<ExactMaths> (float*, int) noexcept;
} // namespace bulta
