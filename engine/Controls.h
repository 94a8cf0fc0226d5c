#pragma once

#include "engine/Click.h"
#include "engine/Lanes.h"
#include "engine/Maths.h"
#include "engine/Params.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <utility>

namespace bulta
{
// The parameter controls: current follows target with a 5 ms one-pole
// (smoothing), stress and tight reshape the controls into effective values
// (macros), and the values the voice's blocks take are derived from them.
// The maths of each step is written once, for one value or lanes side by
// side and for either maths set: the smoothing step (smoothStep()), the
// macros (macrosOf() and the helpers it calls) and the groups of derived
// values (envelopeValues() .. gainValues()). The exact path runs them one
// sample at a time (smoothExact(), derivedOf()); the fast path works out a
// piece of samples ahead in lanes (run(): smoothPiece(), derivePiece()),
// with the shortcuts below.
//
// Shortcuts with the fast maths (guard: FastMaths.VoiceStaysWithin90dBOfThe-
// ExactFormulas (automated, busy part), BlockProcessing.AnySplitIntoBlocks-
// GivesIdenticalOutput, Voice.RenderMatchesTickByTick):
//   - Settled smoothing: once a smoothing step changes nothing, current is a
//     fixed point for this target, and the step is skipped until target or
//     current differs bitwise from the snapshot (isSettled()); the derived
//     values of the last sample then serve every sample (fillConstant()).
//   - Derived groups: a group of derived values whose inputs equal bitwise
//     those of the last values in derived takes those values; they are pure
//     functions of their inputs.
struct Controls
{
    // Macro quantities derived from the controls (stress and tight applied),
    // for one value (V = float) or lanes side by side.
    template <class V>
    struct MacrosOf
    {
        V sLo;                                    // stress in its lower band: 0 at stress 0.3 .. 1 at 0.7 (smoothstep)
        V sHi;                                    // stress in its upper band: 0 at stress 0.7 .. 1 at 1
        V tight;                                  // tight, limited to 0 .. 1
        V cutoffE, qbiteE, decayE, flaskE, snapE; // effective values: the control plus its stress share
        V meat;                                   // shaper amount: effective fläsk, tamed by tight
        V qb;                                     // resonance amount: effective Q-bite, tamed by tight
    };
    using Macros = MacrosOf<float>;

    // The macros' maths, for one value (V = float) or lanes side by side.
    // How much of stress's lower and upper band a control gains.
    struct StressShare
    {
        float lower, upper;
    };
    static constexpr StressShare kCutoffShare { 0.15f, 0.15f }, kQbiteShare { 0.15f, 0.55f }, kDecayShare { 0.25f, 0.10f },
        kFlaskShare { 0.45f, 0.35f }, kSnapShare { 0.35f, 0.25f };
    template <class V>
    [[gnu::always_inline]] static V lowerBand (V stress) noexcept
    {
        return smoothstep (0.3f, 0.7f, stress);
    }
    template <class V>
    [[gnu::always_inline]] static V upperBand (V stress) noexcept
    {
        return smoothstep (0.7f, 1.0f, stress);
    }
    // A control plus its share of stress, limited to 0 .. 1.
    template <class V>
    [[gnu::always_inline]] static V effective (V control, StressShare share, V sLo, V sHi) noexcept
    {
        return clamp01 (control + share.lower * sLo + share.upper * sHi);
    }
    template <class V>
    [[gnu::always_inline]] static V meatOf (V flaskE, V tight) noexcept
    {
        return (1.0f - 0.6f * tight) * flaskE;
    }
    template <class V>
    [[gnu::always_inline]] static V qbOf (V qbiteE, V tight) noexcept
    {
        return (1.0f - 0.5f * tight) * qbiteE;
    }

    // The macros from the controls that shape them.
    template <class V>
    [[gnu::always_inline]] static MacrosOf<V> macrosOf (V stress, V tight, V cutoff, V qbite, V decay, V flask, V snap) noexcept
    {
        MacrosOf<V> m;
        m.sLo = lowerBand (stress);
        m.sHi = upperBand (stress);
        m.tight = clamp01 (tight);
        m.cutoffE = effective (cutoff, kCutoffShare, m.sLo, m.sHi);
        m.qbiteE = effective (qbite, kQbiteShare, m.sLo, m.sHi);
        m.decayE = effective (decay, kDecayShare, m.sLo, m.sHi);
        m.flaskE = effective (flask, kFlaskShare, m.sLo, m.sHi);
        m.snapE = effective (snap, kSnapShare, m.sLo, m.sHi);
        m.meat = meatOf (m.flaskE, m.tight);
        m.qb = qbOf (m.qbiteE, m.tight);
        return m;
    }
    static Macros macrosOf (const Params& p) noexcept
    {
        return macrosOf (p.stress, p.tight, p.cutoff, p.qbite, p.decay, p.flask, p.snap);
    }

    // The values the blocks take, derived from the macros in groups: each
    // group a pure function of its own inputs, for one value or lanes, with
    // either maths set. Their order is that of the group's table below.
    template <class Maths, class V>
    [[gnu::always_inline]] static std::array<V, 2> envelopeValues (V decayE, V tight, float rate) noexcept
    {
        const V held = decaySeconds<Maths> (decayE, 1.0f - 0.45f * tight); // s, -60 dB
        V released = 0.25f * held * (1.0f - 0.7f * tight);
        released = lanesMin (V {} + 0.3f, lanesMax (V {} + 0.006f, released)); // 6 ms .. 0.3 s
        return { expOf<Maths> (-6.9078f / (held * rate)), expOf<Maths> (-6.9078f / (released * rate)) };
    }
    template <class Maths, class V>
    [[gnu::always_inline]] static std::array<V, 5> shaperValues (V meat) noexcept
    {
        const V bias = 0.35f * meat;
        return { 1.0f + 10.0f * meat, bias, sinOf<Maths> (1.25f * bias), 1.1f * meat, 1.0f / (1.0f + 0.3f * meat) };
    }
    template <class Maths, class V>
    [[gnu::always_inline]] static std::array<V, 1> cutoffValues (V cutoffE) noexcept
    {
        return { 80.0f * exp2Of<Maths> (6.6f * cutoffE) };
    }
    template <class Maths, class V>
    [[gnu::always_inline]] static std::array<V, 4> toneValues (V qb) noexcept
    {
        const V toneK = 2.0f - 1.9f * powOf<Maths> (qb, 0.6f);
        return { toneK, 1.0f + 4.0f * qb, 0.8f * qb * toneK, 1.0f / (1.0f + 0.5f * qb) };
    }
    template <class Maths, class V>
    [[gnu::always_inline]] static std::array<V, 1> gainValues (V outputDb) noexcept
    {
        return { powBaseOf<Maths> (10.0f, 3.32192809f, outputDb / 20.0f) };
    }

    // One smoothing step of x toward t, for one field or four side by side.
    template <class V>
    [[gnu::always_inline]] static V smoothStep (V x, V t, float coef) noexcept
    {
        return t + roundedProduct (x - t, coef);
    }

    // Values derived from current (and the rate), reused while current stays unchanged.
    struct Derived
    {
        float decayCoef = 0.0f;   // per-sample factor of the decay stage
        float releaseCoef = 0.0f; // per-sample factor of the release stage
        float drive = 1.0f;       // shaper input gain, 1 + 10 meat
        float bias = 0.0f;        // shaper input offset, 0.35 meat
        float offset = 0.0f;      // shaper output at zero input, sin(1.25 bias)
        float cutoffBase = 0.0f;  // tone cutoff before keytrack and envelope: 80 * 2^(6.6 cutoffE), Hz
        float toneK = 2.0f;       // tone damping
        float envAmount = 0.0f;   // filter envelope depth in octaves, 1 + 4 qb
        float bpMix = 0.0f;       // band-pass share of the tone output, 0.8 qb toneK
        float yScale = 1.0f;      // tone output gain, 1 / (1 + 0.5 qb)
        float meatHarm = 0.0f;    // level of the harmonics, 1.1 meat
        float bodyNorm = 1.0f;    // body gain, 1 / (1 + 0.3 meat)
        float outGain = 1.0f;     // 10^(output / 20)
        float sHi = 0.0f;         // stress in its upper band (saturation)
        // The inputs they were made for (fast maths).
        float decayE = 0.0f, tight = 0.0f, meat = 0.0f, cutoffE = 0.0f, qb = 0.0f, output = 0.0f;
        bool valid = false;
    };

    // Longest piece the fast render loop works out ahead of the filters.
    static constexpr int kPiece = 32;
    static_assert (kPiece <= Click::kLongestRun, "a piece's click in one run");
    // Values derived from current, one entry per sample of a piece, stored as
    // lanes (multiples of eight entries are always defined).
    struct PieceValues
    {
        alignas (32) float decayCoef[kPiece] {};
        alignas (32) float releaseCoef[kPiece] {};
        alignas (32) float wave[kPiece] {};
        alignas (32) float drive[kPiece] {};
        alignas (32) float bias[kPiece] {};
        alignas (32) float offset[kPiece] {};
        alignas (32) float cutoffBase[kPiece] {};
        alignas (32) float toneK[kPiece] {};
        alignas (32) float envAmount[kPiece] {};
        alignas (32) float bpMix[kPiece] {};
        alignas (32) float yScale[kPiece] {};
        alignas (32) float meatHarm[kPiece] {};
        alignas (32) float bodyNorm[kPiece] {};
        alignas (32) float sHi[kPiece] {};
        alignas (32) float outGain[kPiece] {};
        bool constant = false; // every entry holds derived (current unchanged)
    };

    // The rate and the smoothing factor; forgets every reused value.
    void prepare (float rate) noexcept
    {
        sampleRate = rate;
        smoothCoef = std::exp (-1.0f / (0.005f * rate));
        invalidate();
    }

    // Forgets every value reused while its inputs stay unchanged: anything
    // that makes an input jump (the rate, a state written from outside, a
    // reset of the voice) goes through here.
    void invalidate() noexcept
    {
        derived.valid = false;
        settled = false;
        piece.constant = false;
    }

    // True when current is still the fixed point of the smoothing toward an
    // unchanged target, so that a smoothing step would change nothing.
    bool isSettled (const Params& target, const Params& current) const noexcept
    {
        // Bitwise on purpose: also notices a value written into current from
        // outside, and a NaN or a sign of zero counts as a change. Params
        // holds only 4-byte fields, so it has no padding.
        // NOLINTBEGIN(bugprone-suspicious-memory-comparison)
        return settled && std::memcmp (&target, &settledTarget, sizeof target) == 0
               && std::memcmp (&current, &settledCurrent, sizeof current) == 0;
        // NOLINTEND(bugprone-suspicious-memory-comparison)
    }

    // One smoothing step of current toward target (the exact path).
    void smoothExact (const Params& target, Params& current) const noexcept
    {
        for (const auto field : kSmoothedFields)
            current.*field = smoothStep (current.*field, target.*field, smoothCoef);
        for (const auto field : kSteppedFields)
            current.*field = target.*field;
    }

    // The values derived from p, exact maths.
    Derived derivedOf (const Params& p) const noexcept
    {
        using Maths = ExactMaths;
        const auto m = macrosOf (p);
        Derived d;
        setLastValues (d, kEnvelopeValues, envelopeValues<Maths> (m.decayE, m.tight, sampleRate));
        setLastValues (d, kShaperValues, shaperValues<Maths> (m.meat));
        setLastValues (d, kCutoffValues, cutoffValues<Maths> (m.cutoffE));
        setLastValues (d, kToneValues, toneValues<Maths> (m.qb));
        setLastValues (d, kGainValues, gainValues<Maths> (p.output));
        d.sHi = m.sHi;
        d.valid = true;
        return d;
    }

    // Every entry of piece from derived, with the wave control wave.
    void fillConstant (float wave) noexcept
    {
        const auto& d = derived;
        auto& r = piece;
        for (const auto group : kDerivedGroups)
            for (const auto& [values, lastValue] : group)
                std::fill_n (r.*values, kPiece, d.*lastValue);
        std::fill_n (r.wave, kPiece, wave);
        r.constant = true;
    }

    // The smoothing of current toward target for len samples (fast maths,
    // lanes V), first getting current after the first of them, and the
    // derived values of each into piece.
    template <class V>
    [[gnu::always_inline]] void run (int len, const Params& target, Params& current, Params& first) noexcept
    {
        alignas (32) float fields[kSlots][kPiece];
        smoothPiece (len, target, current, first, fields);
        derivePiece<V> (len, fields);
    }

    float sampleRate = 48000.0f;
    float smoothCoef = 0.0f; // 5 ms
    Derived derived;         // the last sample's derived values, with their inputs
    bool settled = false;    // settledCurrent is a fixed point of the smoothing toward settledTarget
    Params settledTarget;
    Params settledCurrent;
    // The derived values for each sample of a piece (fast maths): from the
    // moving parameters, or all equal to derived (constant).
    PieceValues piece;

private:
    // std::min (std::max (x, 0), 1), for one value or lanes: NaN stays.
    template <class V>
    [[gnu::always_inline]] static V clamp01 (V x) noexcept
    {
        return lanesMin (V {} + 1.0f, lanesMax (V {}, x));
    }

    template <class V>
    [[gnu::always_inline]] static V smoothstep (float e0, float e1, V x) noexcept
    {
        const V u = clamp01 ((x - e0) / (e1 - e0));
        return u * u * (3.0f - 2.0f * u);
    }

    // a * b, rounded to float before any sum: the empty asm keeps the
    // compiler from fusing it into a multiply-add (as the AVX2 build would),
    // so that the smoothing rounds as the exact formulas do and settles on
    // the same fixed point; a fused step would leave every smoothed value a
    // few units in the last place away for good.
    template <class V>
    [[gnu::always_inline]] static V roundedProduct (V a, float b) noexcept
    {
        V p = a * b;
#if BULTA_WIDE_RENDER
        asm(""
            : "+x"(p));
#endif
        return p;
    }

    // The smoothed fields, and the four-lane groups the smoothing runs them in.
    static constexpr int kFields = static_cast<int> (std::size (kSmoothedFields));
    static constexpr int kGroups = (kFields + 3) / 4;
    static constexpr int kSlots = 4 * kGroups;

    // The smoothing of current toward target for len samples, sample by
    // sample, the fields side by side in groups of four, each lane as the
    // reference rounds it (product rounded before the sum); first gets
    // current after the first sample. The values go into fields, field by
    // field (filled up to whole lanes with the last sample's).
    [[gnu::always_inline]] void smoothPiece (int len, const Params& target, Params& current, Params& first,
                                             float (&fields)[kSlots][kPiece]) noexcept
    {
        // The lanes past the last field hold 0, a fixed point.
        alignas (32) float smoothed[kPiece][kSlots];
        Vec4 x[kGroups] {}, t[kGroups] {};
        for (int f = 0; f < kFields; ++f)
        {
            x[f / 4][f % 4] = current.*kSmoothedFields[f];
            t[f / 4][f % 4] = target.*kSmoothedFields[f];
        }
        const float coef = smoothCoef;
        bool moved = false;
        for (int k = 0; k < len; ++k)
        {
            Mask4 changed {};
            for (int v = 0; v < kGroups; ++v)
            {
                const Vec4 next = smoothStep (x[v], t[v], coef);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfloat-equal" // whether the step moved the value at all
                changed |= next != x[v];
#pragma GCC diagnostic pop
                x[v] = next;
                std::memcpy (&smoothed[k][4 * v], &next, sizeof next);
            }
            moved = anyLane (changed);
            if (k == 0)
                for (const auto field : kSteppedFields)
                {
                    moved |= current.*field != target.*field;
                    current.*field = target.*field;
                }
        }
        for (int f = 0; f < kFields; ++f)
            current.*kSmoothedFields[f] = x[f / 4][f % 4];
        first = current;
        for (int f = 0; f < kFields; ++f)
            first.*kSmoothedFields[f] = smoothed[0][f];
        // A step that changed nothing found the fixed point for this target.
        settled = ! moved;
        if (settled)
        {
            settledTarget = target;
            settledCurrent = current;
        }

        // The samples past the last, up to a whole number of lanes, repeat it.
        const int lanes = roundUpToEight (len);
        for (int k = len; k < lanes; ++k)
            std::memcpy (smoothed[k], smoothed[len - 1], sizeof smoothed[k]);
        // Field by field, four samples at a time: a 4 x 4 transposition.
        for (int k = 0; k < lanes; k += 4)
            for (int v = 0; v < kSlots; v += 4)
            {
                const Vec4 s0 = loadLanes<Vec4> (&smoothed[k][v]), s1 = loadLanes<Vec4> (&smoothed[k + 1][v]);
                const Vec4 s2 = loadLanes<Vec4> (&smoothed[k + 2][v]), s3 = loadLanes<Vec4> (&smoothed[k + 3][v]);
                const Vec4 lo01 = __builtin_shufflevector (s0, s1, 0, 4, 1, 5), hi01 = __builtin_shufflevector (s0, s1, 2, 6, 3, 7);
                const Vec4 lo23 = __builtin_shufflevector (s2, s3, 0, 4, 1, 5), hi23 = __builtin_shufflevector (s2, s3, 2, 6, 3, 7);
                storeLanes (fields[v] + k, __builtin_shufflevector (lo01, lo23, 0, 1, 4, 5));
                storeLanes (fields[v + 1] + k, __builtin_shufflevector (lo01, lo23, 2, 3, 6, 7));
                storeLanes (fields[v + 2] + k, __builtin_shufflevector (hi01, hi23, 0, 1, 4, 5));
                storeLanes (fields[v + 3] + k, __builtin_shufflevector (hi01, hi23, 2, 3, 6, 7));
            }
    }

    // The derived values of every sample of the piece from the smoothed
    // fields, in lanes V, into piece; derived keeps the last sample's. A
    // group whose inputs equal (bitwise) those of the last values in derived
    // takes those: they are pure functions of the inputs.
    template <class V>
    [[gnu::always_inline]] void derivePiece (int len, const float (&fields)[kSlots][kPiece]) noexcept
    {
        constexpr int width = lanesIn<V>;
        const int lanes = roundUpToEight (len);
        using Maths = FastMaths;
        const float sr = sampleRate;
        auto& r = piece;
        auto& d = derived;
        using P = Params;
        MacrosOf<V> m {};
        V outDb {};
        for (int at = 0; at < lanes; at += width)
        {
            m = macrosOf (lanesOf<V> (fields, at, &P::stress), lanesOf<V> (fields, at, &P::tight), lanesOf<V> (fields, at, &P::cutoff), lanesOf<V> (fields, at, &P::qbite),
                          lanesOf<V> (fields, at, &P::decay), lanesOf<V> (fields, at, &P::flask), lanesOf<V> (fields, at, &P::snap));
            outDb = lanesOf<V> (fields, at, &P::output);

            // Each group made afresh where its inputs moved, else its last values.
            if (! keptGroup<V> (at, moved (m.decayE, d.decayE) || moved (m.tight, d.tight), kEnvelopeValues))
                storeGroup (at, kEnvelopeValues, envelopeValues<Maths> (m.decayE, m.tight, sr));
            if (! keptGroup<V> (at, moved (m.meat, d.meat), kShaperValues))
                storeGroup (at, kShaperValues, shaperValues<Maths> (m.meat));
            if (! keptGroup<V> (at, moved (m.cutoffE, d.cutoffE), kCutoffValues))
                storeGroup (at, kCutoffValues, cutoffValues<Maths> (m.cutoffE));
            if (! keptGroup<V> (at, moved (m.qb, d.qb), kToneValues))
                storeGroup (at, kToneValues, toneValues<Maths> (m.qb));
            if (! keptGroup<V> (at, moved (outDb, d.output), kGainValues))
                storeGroup (at, kGainValues, gainValues<Maths> (outDb));
            storeLanes (r.sHi + at, m.sHi);
            storeLanes (r.wave + at, lanesOf<V> (fields, at, &P::wave));
        }
        r.constant = false;

        // The last sample's values serve the pieces while current stays unchanged,
        // and the next piece's groups whose inputs stay.
        // The samples from the last one to the end of the lanes are copies of
        // it, so the last lane of the last vectors holds its inputs.
        const int last = len - 1, lane = width - 1;
        for (const auto group : kDerivedGroups)
            for (const auto& [values, lastValue] : group)
                d.*lastValue = (r.*values)[last];
        d.decayE = m.decayE[lane];
        d.tight = m.tight[lane];
        d.meat = m.meat[lane];
        d.cutoffE = m.cutoffE[lane];
        d.qb = m.qb[lane];
        d.output = outDb[lane];
        d.valid = true;
    }

    // Where each smoothed field sits in kSmoothedFields.
    static constexpr int indexInSmoothed (float Params::*field) noexcept
    {
        for (int i = 0; i < static_cast<int> (std::size (kSmoothedFields)); ++i)
            if (kSmoothedFields[i] == field)
                return i;
        return -1;
    }

    static constexpr int roundUpToEight (int n) noexcept { return (n + 7) & ~7; }

    // The values of one field for the samples from `from`, out of the
    // smoothed values stored field by field.
    template <class V>
    [[gnu::always_inline]] static V lanesOf (const float (*fields)[kPiece], int from, float Params::*field) noexcept
    {
        return loadLanes<V> (fields[indexInSmoothed (field)] + from);
    }

    [[gnu::always_inline]] static std::int32_t bitsOf (float x) noexcept
    {
        std::int32_t b;
        std::memcpy (&b, &x, sizeof b);
        return b;
    }

    // Where a derived value lives: its entries for a piece and its last
    // value in Derived. The values derived from current fall into groups
    // that each depend on their own inputs (see run()).
    using DerivedValue = std::pair<float (PieceValues::*)[kPiece], float Derived::*>;
    static constexpr DerivedValue kEnvelopeValues[] { { &PieceValues::decayCoef, &Derived::decayCoef },
                                                      { &PieceValues::releaseCoef, &Derived::releaseCoef } };
    static constexpr DerivedValue kShaperValues[] { { &PieceValues::drive, &Derived::drive },
                                                    { &PieceValues::bias, &Derived::bias },
                                                    { &PieceValues::offset, &Derived::offset },
                                                    { &PieceValues::meatHarm, &Derived::meatHarm },
                                                    { &PieceValues::bodyNorm, &Derived::bodyNorm } };
    static constexpr DerivedValue kCutoffValues[] { { &PieceValues::cutoffBase, &Derived::cutoffBase } };
    static constexpr DerivedValue kToneValues[] { { &PieceValues::toneK, &Derived::toneK },
                                                  { &PieceValues::envAmount, &Derived::envAmount },
                                                  { &PieceValues::bpMix, &Derived::bpMix },
                                                  { &PieceValues::yScale, &Derived::yScale } };
    static constexpr DerivedValue kGainValues[] { { &PieceValues::outGain, &Derived::outGain } };
    static constexpr DerivedValue kStressValues[] { { &PieceValues::sHi, &Derived::sHi } };
    static constexpr std::span<const DerivedValue> kDerivedGroups[] { kEnvelopeValues, kShaperValues, kCutoffValues,
                                                                      kToneValues, kGainValues, kStressValues };

    // Whether any lane of now differs bitwise from before, the input the
    // last values in derived were made from (always, before there are any).
    template <class V>
    [[gnu::always_inline]] bool moved (V now, float before) const noexcept
    {
        return ! derived.valid || anyLane (reinterpret_cast<LanesMask<V>> (now) != bitsOf (before));
    }

    // A group of derived values for the lanes from at: unless its inputs
    // moved, its last values in derived, and true; false, with nothing
    // stored, when they moved.
    template <class V, std::size_t n>
    [[gnu::always_inline]] bool keptGroup (int at, bool inputsMoved, const DerivedValue (&group)[n]) noexcept
    {
        if (inputsMoved)
            return false;
        for (const auto& [values, lastValue] : group)
            storeLanes (piece.*values + at, V {} + derived.*lastValue);
        return true;
    }

    // A group of derived values made afresh for the lanes from at.
    template <class V, std::size_t n>
    [[gnu::always_inline]] void storeGroup (int at, const DerivedValue (&group)[n], const std::array<V, n>& made) noexcept
    {
        for (std::size_t i = 0; i < n; ++i)
            storeLanes (piece.*group[i].first + at, made[i]);
    }

    // A group's values, made for one sample, as the last values in d.
    template <std::size_t n>
    static void setLastValues (Derived& d, const DerivedValue (&group)[n], const std::array<float, n>& values) noexcept
    {
        for (std::size_t i = 0; i < n; ++i)
            d.*group[i].second = values[i];
    }
};
} // namespace bulta
