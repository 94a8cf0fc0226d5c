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
    // Where each smoothed field sits in kSmoothed.
    constexpr int indexInSmoothed (float Engine::Params::*field) noexcept
    {
        for (int i = 0; i < static_cast<int> (std::size (Engine::kSmoothed)); ++i)
            if (Engine::kSmoothed[i] == field)
                return i;
        return -1;
    }
    constexpr int kFields = static_cast<int> (std::size (Engine::kSmoothed));
    static_assert (kFields == 12, "the smoothing runs the fields as three Vec4");

    // Lanes side by side: eight in the AVX2 build, four in the portable one
    // (whose 128-bit registers hold four).
    template <bool wide>
    using LanesOf = std::conditional_t<wide, Vec8, Vec4>;
    template <class V>
    constexpr int kWidth = static_cast<int> (sizeof (V) / sizeof (float));

    template <class V>
    [[gnu::always_inline]] inline V load (const float* p) noexcept
    {
        V v;
        std::memcpy (&v, p, sizeof v);
        return v;
    }

    template <class V>
    [[gnu::always_inline]] inline void store (float* p, V v) noexcept
    {
        std::memcpy (p, &v, sizeof v);
    }

    // The values of one field for the samples from `from`, out of the
    // smoothed values stored field by field.
    template <class V>
    [[gnu::always_inline]] inline V lanesOf (const float (*fields)[Engine::kPiece], int from, float Engine::Params::*field) noexcept
    {
        return load<V> (fields[indexInSmoothed (field)] + from);
    }

    template <class V>
    [[gnu::always_inline]] inline void fill (float* p, float x) noexcept
    {
        store (p, V {} + x);
    }

    [[gnu::always_inline]] inline std::int32_t bitsOf (float x) noexcept
    {
        std::int32_t b;
        std::memcpy (&b, &x, sizeof b);
        return b;
    }

    template <class V>
    [[gnu::always_inline]] inline V clamp01Lanes (V x) noexcept
    {
        x = lanesMax (V {}, x);           // as std::max (x, 0): NaN stays
        return lanesMin (V {} + 1.0f, x); // as std::min (x, 1)
    }

    template <class V>
    [[gnu::always_inline]] inline V smoothstepLanes (float e0, float e1, V x) noexcept
    {
        const V u = clamp01Lanes ((x - e0) / (e1 - e0));
        return u * u * (3.0f - 2.0f * u);
    }

    // 0, 1, 2, ... in the lanes.
    template <class V>
    [[gnu::always_inline]] inline LanesMask<V> lanesCount() noexcept
    {
        LanesMask<V> m {};
        for (int j = 0; j < kWidth<V>; ++j)
            m[j] = j;
        return m;
    }

    constexpr int roundUpToLanes (int n) noexcept { return (n + 7) & ~7; }

    // Where a derived value lives: its entries for a piece and its last value in
    // Derived. The values derived from current fall into groups that each
    // depend on their own inputs (see runParameters()).
    using Piece = Engine::PieceValues;
    using Last = Engine::Derived;
    using DerivedValue = std::pair<float (Piece::*)[Engine::kPiece], float Last::*>;
    constexpr DerivedValue kEnvelopeValues[] { { &Piece::decayCoef, &Last::decayCoef }, { &Piece::releaseCoef, &Last::releaseCoef } };
    constexpr DerivedValue kShaperValues[] { { &Piece::drive, &Last::drive },
                                    { &Piece::bias, &Last::bias },
                                    { &Piece::offset, &Last::offset },
                                    { &Piece::meatHarm, &Last::meatHarm },
                                    { &Piece::bodyNorm, &Last::bodyNorm } };
    constexpr DerivedValue kCutoffValues[] { { &Piece::cutoffBase, &Last::cutoffBase } };
    constexpr DerivedValue kToneValues[] { { &Piece::toneK, &Last::toneK },
                                  { &Piece::envAmount, &Last::envAmount },
                                  { &Piece::bpMix, &Last::bpMix },
                                  { &Piece::yScale, &Last::yScale } };
    constexpr DerivedValue kGainValues[] { { &Piece::outGain, &Last::outGain } };
    constexpr DerivedValue kStressValues[] { { &Piece::sHi, &Last::sHi } };
    constexpr std::span<const DerivedValue> kDerivedGroups[] { kEnvelopeValues, kShaperValues, kCutoffValues, kToneValues, kGainValues, kStressValues };
} // namespace

void Engine::fillConstant() noexcept
{
    const auto& d = cache.derived;
    auto& r = cache.piece;
    for (const auto group : kDerivedGroups)
        for (const auto& [values, lastValue] : group)
            std::fill_n (r.*values, kPiece, d.*lastValue);
    std::fill_n (r.wave, kPiece, current.wave);
    r.constant = true;
}

template <bool wide>
inline void Engine::runParameters (int len, Params& first) noexcept
{
    using V = LanesOf<wide>;
    constexpr int width = kWidth<V>;
    // The smoothing, sample by sample: all twelve fields side by side, each
    // lane as the reference rounds it (product rounded before the sum).
    alignas (32) float smoothed[kPiece][kFields];
    Vec4 x[3], t[3];
    for (int f = 0; f < kFields; ++f)
    {
        x[f / 4][f % 4] = current.*kSmoothed[f];
        t[f / 4][f % 4] = target.*kSmoothed[f];
    }
    const float coef = smoothCoef;
    // Fixed fields: a field whose first step leaves it bitwise as it was is
    // at a fixed point, and every step of the piece leaves it there (the
    // lanes are independent). Bit f of fixedFields marks field f.
    unsigned fixedFields = 0;
    bool moved = false;
    for (int k = 0; k < len; ++k)
    {
        Mask4 changed {};
        for (int v = 0; v < 3; ++v)
        {
            Vec4 p = (x[v] - t[v]) * coef;
#if BULTA_WIDE_RENDER
            asm(""
                : "+x"(p)); // no fused multiply-add: see roundedProduct() in Engine.cpp
#endif
            const Vec4 next = t[v] + p;
            if (k == 0)
                fixedFields |= static_cast<unsigned> (signBits (reinterpret_cast<Mask4> (next) == reinterpret_cast<Mask4> (x[v]))) << (4 * v);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfloat-equal" // whether the step moved the value at all
            changed |= next != x[v];
#pragma GCC diagnostic pop
            x[v] = next;
            std::memcpy (&smoothed[k][4 * v], &next, sizeof next);
        }
        moved = anyLane (changed);
        if (k == 0)
            for (const auto field : kStepped)
            {
                moved |= current.*field != target.*field;
                current.*field = target.*field;
            }
    }
    for (int f = 0; f < kFields; ++f)
        current.*kSmoothed[f] = x[f / 4][f % 4];
    first = current;
    for (int f = 0; f < kFields; ++f)
        first.*kSmoothed[f] = smoothed[0][f];
    // A step that changed nothing found the fixed point for this target.
    cache.settled = ! moved;
    if (cache.settled)
    {
        cache.settledTarget = target;
        cache.settledCurrent = current;
    }

    // The derived values of every sample, in lanes. A group
    // whose inputs equal (bitwise) those of the last values in derived takes
    // those: they are pure functions of the inputs.
    const int lanes = roundUpToLanes (len);
    for (int k = len; k < lanes; ++k)
        std::memcpy (smoothed[k], smoothed[len - 1], sizeof smoothed[k]);
    // Field by field, four samples at a time: a 4 x 4 transposition.
    alignas (32) float fields[kFields][kPiece];
    for (int k = 0; k < lanes; k += 4)
        for (int v = 0; v < kFields; v += 4)
        {
            const Vec4 s0 = load<Vec4> (&smoothed[k][v]), s1 = load<Vec4> (&smoothed[k + 1][v]);
            const Vec4 s2 = load<Vec4> (&smoothed[k + 2][v]), s3 = load<Vec4> (&smoothed[k + 3][v]);
            const Vec4 lo01 = __builtin_shufflevector (s0, s1, 0, 4, 1, 5), hi01 = __builtin_shufflevector (s0, s1, 2, 6, 3, 7);
            const Vec4 lo23 = __builtin_shufflevector (s2, s3, 0, 4, 1, 5), hi23 = __builtin_shufflevector (s2, s3, 2, 6, 3, 7);
            store (fields[v] + k, __builtin_shufflevector (lo01, lo23, 0, 1, 4, 5));
            store (fields[v + 1] + k, __builtin_shufflevector (lo01, lo23, 2, 3, 6, 7));
            store (fields[v + 2] + k, __builtin_shufflevector (hi01, hi23, 0, 1, 4, 5));
            store (fields[v + 3] + k, __builtin_shufflevector (hi01, hi23, 2, 3, 6, 7));
        }
    using Maths = FastMaths;
    const float sr = sampleRate;
    auto& r = cache.piece;
    auto& d = cache.derived;
    const bool known = d.valid;
    const auto differs = [known] (V now, float before) { return ! known || anyLane (reinterpret_cast<LanesMask<V>> (now) != bitsOf (before)); };
    // A group of derived values for the lanes from at: made afresh when its
    // inputs moved, else the last values in derived. A group whose input
    // fields are all fixed has the same values in every lane: the first
    // lanes decide, the rest copy them.
    const auto allFixed = [fixedFields] (auto... inputs) { return ((fixedFields >> indexInSmoothed (inputs) & 1u) && ...); };
    const auto makeGroup = [&r, &d]<std::size_t n> (int at, bool fixed, auto inputsChanged, const DerivedValue (&groupValues)[n], auto make) {
        if (fixed && at > 0)
            for (const auto& [values, lastValue] : groupValues)
                store (r.*values + at, load<V> (r.*values));
        else if (inputsChanged())
        {
            const std::array<V, n> made = make();
            for (std::size_t i = 0; i < n; ++i)
                store (r.*groupValues[i].first + at, made[i]);
        }
        else
            for (const auto& [values, lastValue] : groupValues)
                fill<V> (r.*values + at, d.*lastValue);
    };
    using P = Params;
    const bool stressFixed = allFixed (&P::stress), tightFixed = allFixed (&P::tight);
    const bool envelopeFixed = allFixed (&P::decay, &P::stress, &P::tight);
    const bool shaperFixed = allFixed (&P::flask, &P::stress, &P::tight);
    const bool cutoffFixed = allFixed (&P::cutoff, &P::stress);
    const bool toneFixed = allFixed (&P::qbite, &P::stress, &P::tight);
    const bool gainFixed = allFixed (&P::output);
    V sLo {}, sHi {}, tight {}, decayE {}, meat {}, cutoffE {}, qb {}, outDb {};
    for (int at = 0; at < lanes; at += width)
    {
        // Values whose inputs are fixed keep those of the first lanes.
        const bool firstLanes = at == 0;
        if (firstLanes || ! stressFixed)
        {
            sLo = smoothstepLanes (0.3f, 0.7f, lanesOf<V> (fields, at, &P::stress));
            sHi = smoothstepLanes (0.7f, 1.0f, lanesOf<V> (fields, at, &P::stress));
        }
        if (firstLanes || ! tightFixed)
            tight = clamp01Lanes (lanesOf<V> (fields, at, &P::tight));
        if (firstLanes || ! cutoffFixed)
            cutoffE = clamp01Lanes (lanesOf<V> (fields, at, &P::cutoff) + 0.15f * sLo + 0.15f * sHi);
        if (firstLanes || ! toneFixed)
        {
            const V qbiteE = clamp01Lanes (lanesOf<V> (fields, at, &P::qbite) + 0.15f * sLo + 0.55f * sHi);
            qb = (1.0f - 0.5f * tight) * qbiteE;
        }
        if (firstLanes || ! envelopeFixed)
            decayE = clamp01Lanes (lanesOf<V> (fields, at, &P::decay) + 0.25f * sLo + 0.10f * sHi);
        if (firstLanes || ! shaperFixed)
        {
            const V flaskE = clamp01Lanes (lanesOf<V> (fields, at, &P::flask) + 0.45f * sLo + 0.35f * sHi);
            meat = (1.0f - 0.6f * tight) * flaskE;
        }
        if (firstLanes || ! gainFixed)
            outDb = lanesOf<V> (fields, at, &P::output);

        // Each group: whether its inputs moved since the last values, and
        // how its values are made.
        const auto envelopeMoved = [&] { return differs (decayE, d.decayE) || differs (tight, d.tight); };
        const auto envelope = [&] {
            // 100^decayE as 2^(decayE log2 100).
            const V td = (1.0f - 0.45f * tight) * 0.04f * Maths::exp2Lanes (decayE * 6.64385619f);
            V tr = 0.25f * td * (1.0f - 0.7f * tight);
            tr = lanesMax (V {} + 0.006f, tr);
            tr = lanesMin (V {} + 0.3f, tr);
            return std::array { Maths::expLanes (-6.9078f / (td * sr)), Maths::expLanes (-6.9078f / (tr * sr)) };
        };
        const auto shaperMoved = [&] { return differs (meat, d.meat); };
        const auto shaper = [&] {
            const V bias = 0.35f * meat;
            return std::array { 1.0f + 10.0f * meat, bias, Maths::sin2piLanes (1.25f * bias * 0.159154943f), 1.1f * meat,
                                1.0f / (1.0f + 0.3f * meat) };
        };
        const auto cutoffMoved = [&] { return differs (cutoffE, d.cutoffE); };
        const auto cutoff = [&] { return std::array { 80.0f * Maths::exp2Lanes (6.6f * cutoffE) }; };
        const auto toneDampingMoved = [&] { return differs (qb, d.qb); };
        const auto toneDamping = [&] {
            const V toneK = 2.0f - 1.9f * Maths::powLanes (qb, 0.6f);
            return std::array { toneK, 1.0f + 4.0f * qb, 0.8f * qb * toneK, 1.0f / (1.0f + 0.5f * qb) };
        };
        const auto gainMoved = [&] { return differs (outDb, d.output); };
        // 10^(dB / 20) as 2^(dB / 20 log2 10).
        const auto gain = [&] { return std::array { Maths::exp2Lanes (outDb / 20.0f * 3.32192809f) }; };

        makeGroup (at, envelopeFixed, envelopeMoved, kEnvelopeValues, envelope);
        makeGroup (at, shaperFixed, shaperMoved, kShaperValues, shaper);
        makeGroup (at, cutoffFixed, cutoffMoved, kCutoffValues, cutoff);
        makeGroup (at, toneFixed, toneDampingMoved, kToneValues, toneDamping);
        makeGroup (at, gainFixed, gainMoved, kGainValues, gain);
        store (r.sHi + at, sHi);
        store (r.wave + at, lanesOf<V> (fields, at, &P::wave));
    }
    r.constant = false;

    // The last sample's values serve the pieces while current stays unchanged,
    // and the next piece's groups whose inputs stay.
    // The samples from the last one to the end of the lanes are copies of
    // it, so the last lane of the last vectors holds its inputs (the first
    // lanes' values, where they are fixed, are the same in every lane).
    const int last = len - 1, lane = width - 1;
    for (const auto group : kDerivedGroups)
        for (const auto& [values, lastValue] : group)
            d.*lastValue = (r.*values)[last];
    d.decayE = decayE[lane];
    d.tight = tight[lane];
    d.meat = meat[lane];
    d.cutoffE = cutoffE[lane];
    d.qb = qb[lane];
    d.output = outDb[lane];
    d.valid = true;
}

template <bool wide>
inline int Engine::renderPiece (float* out, int len) noexcept
{
    using V = LanesOf<wide>;
    using Maths = FastMaths;
    auto& r = cache.piece;

    // The parameters and what they derive, for every sample of the piece;
    // nothing to do while current stays unchanged.
    Params first = current;
    if (! cache.settled || ! cache.derived.valid)
        runParameters<wide> (len, first);
    else if (! r.constant)
        fillConstant();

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
