// The fast maths render loop: the voice a piece of samples at a time, with
// the values that stay unchanged or move smoothly worked out ahead in vector
// lanes (see "Shortcuts" in Engine.h). Two builds of it: the plain one for
// any x86-64, and one for processors with AVX2 and FMA.
#include "engine/Engine.h"

#include "engine/EngineStages.h"
#include "engine/OutputStage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>

namespace bulta
{
using namespace voice;

namespace
{
    // Lanes side by side: eight in the AVX2 build, four in the portable one
    // (whose 128-bit registers hold four).
    template <bool wide>
    using LanesOf = std::conditional_t<wide, Vec8, Vec4>;
    constexpr int roundUpToLanes (int n) noexcept { return (n + 7) & ~7; }
} // namespace

template <bool wide>
inline int Engine::renderPiece (float* out, int len) noexcept
{
    using V = LanesOf<wide>;
    using Maths = FastMaths;
    auto& r = controls.piece;

    // The parameters and what they derive, for every sample of the piece;
    // nothing to do while current stays unchanged.
    Params first = current;
    if (! controls.settled || ! controls.derived.valid)
        controls.run<V> (len, target, current, first);
    else if (! r.constant)
        controls.fillConstant (current.wave);

    // A pending note start falls on the first sample of a piece (renderSpan()
    // ends the one before there): after the fade, with the parameters of that
    // sample.
    if (retriggerPending && retriggerLeft <= 1)
    {
        env.level = 0.0f;
        start (first);
    }

    // The envelopes and the oscillator depend on nothing the filters
    // compute: they run ahead for the piece. Silent body: while the amplitude
    // envelope is exactly 0 (never negative) the oscillator is skipped; the
    // next note start clears the filters and the phase.
    alignas (32) float levels[kPiece], filterEnvs[kPiece], keytrack[kPiece], f0[kPiece];
    float pitchAfter[kPiece], bendAfter[kPiece];
    Oscillator::Voiced voiced[kPiece];
    for (int k = 0; k < len; ++k)
    {
        if (retriggerPending)
        {
            env.level = std::max (env.level - retriggerStep, 0.0f);
            --retriggerLeft;
        }
        env.step (r.decayCoef[k], r.releaseCoef[k]);
        levels[k] = env.level;
        filterEnvs[k] = env.filter;
        pitchAfter[k] = env.pitch;
        bendAfter[k] = env.bend;
        keytrack[k] = 0.0f;
        f0[k] = 0.0f;
        if (! (env.level <= 0.0f))
        {
            osc.run<Maths> (voiced[k], env.note (current.octave), env.sweepSemitones(),
                            Oscillator::Shape { r.wave[k], r.drive[k], r.bias[k], r.offset[k] }, sampleRate);
            keytrack[k] = voiced[k].keytrack;
            f0[k] = voiced[k].f0;
        }
    }
    const int lanes = roundUpToLanes (len);
    for (int k = len; k < lanes; ++k)
        levels[k] = filterEnvs[k] = keytrack[k] = f0[k] = 0.0f;

    // The tone filter's coefficients, in lanes: keytracked cutoff opened by
    // the filter envelope.
    alignas (32) float a1[kPiece], a2[kPiece], a3[kPiece];
    const ToneFilter::Inputs in { r.cutoffBase, keytrack, f0, r.envAmount, filterEnvs, r.toneK };
    toneFilter.coefficients<Maths, V> ({ a1, a2, a3 }, in, 0.4f + 0.6f * noteVelocity, lanes);

    // The click, ahead too: its tones and envelopes in lanes.
    float clickSamples[kPiece];
    std::uint32_t noiseAfter[kPiece];
    const int clicks = click.running() ? std::min (len, click.left()) : 0;
    if (clicks > 0)
        click.run<Maths, V> (clickSamples, noiseAfter, clicks, sampleRate);

    // The filters, the mix and the DC blocker follow, sample by sample.
    alignas (32) float mixed[kPiece];
    for (int k = 0; k < len; ++k)
    {
        float b = 0.0f;
        if (! (levels[k] <= 0.0f))
        {
            float clean, shapedLp;
            osc.decimate<Maths, wide> (voiced[k], clean, shapedLp);
            const float y = toneFilter.run (clean, shapedLp, r.meatHarm[k], r.toneK[k], a1[k], a2[k], a3[k], r.bpMix[k], r.yScale[k]);
            b = y * levels[k] * (0.55f + 0.45f * noteVelocity) * 0.6f;
        }
        const float c = k < clicks ? clickSamples[k] : 0.0f;
        mixed[k] = mix (b * r.bodyNorm[k], c);
    }

    // The rest of the output stage depends on nothing but the sample: in lanes.
    for (int k = len; k < lanes; ++k)
        mixed[k] = 0.0f;
    const int fault = OutputStage::run<Maths, V> (mixed, r.sHi, r.outGain, lanes);
    if (fault >= len)
    {
        std::copy_n (mixed, len, out);
        return len;
    }
    // A fault (overflow, NaN) silences the voice at the sample where it
    // shows, which gives 0; the rest of the piece is rendered afresh from there,
    // with the pitch and the noise this sample left (reset() keeps both, and
    // sets afresh every state the filters and the mix ran past it).
    std::copy_n (mixed, fault, out);
    out[fault] = 0.0f;
    reset();
    env.pitch = pitchAfter[fault];
    env.bend = bendAfter[fault];
    if (fault < clicks)
        click.noiseState = noiseAfter[fault];
    return fault + 1;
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
} // namespace bulta
