#include "engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>

// The AVX2 and FMA build of the render loop exists for x86-64 with GCC or
// Clang; elsewhere render() always runs the plain build.
#if defined(__x86_64__) && defined(__GNUC__)
#define BULTA_WIDE_RENDER 1
#else
#define BULTA_WIDE_RENDER 0
#endif

namespace bulta
{
namespace
{
    constexpr float kPi = 3.14159265f;

    float clamp01 (float x) noexcept { return std::min (std::max (x, 0.0f), 1.0f); }

    float smoothstep (float e0, float e1, float x) noexcept
    {
        const float u = clamp01 ((x - e0) / (e1 - e0));
        return u * u * (3.0f - 2.0f * u);
    }

    // The click materials, one row each at material 0, 1/3, 2/3, 1. Columns:
    // tone Hz, tone decay ms, second tone Hz, second tone level, noise share,
    // noise cutoff Hz, noise shape (0 low-pass .. 1 high-pass), noise decay ms,
    // thump level.
    enum Column
    {
        toneFreq,
        toneDecay,
        tone2Freq,
        tone2Level,
        noiseMix,
        noiseCutoff,
        noiseShape,
        noiseDecay,
        thump
    };
    constexpr float rows[4][9] = {
        { 950.0f, 3.5f, 1580.0f, 0.35f, 0.25f, 1400.0f, 0.3f, 1.5f, 0.0f }, // Trä (wood)
        { 3200.0f, 0.6f, 5200.0f, 0.2f, 0.9f, 3000.0f, 1.0f, 1.2f, 0.0f },  // Vinyl
        { 2400.0f, 2.2f, 3710.0f, 0.7f, 0.35f, 4500.0f, 0.8f, 0.8f, 0.0f }, // Relä (relay)
        { 300.0f, 1.5f, 0.0f, 0.0f, 0.35f, 350.0f, 0.0f, 3.0f, 1.0f },      // Luft (air)
    };

    // Exact equality, on purpose: cached results are reused only for
    // bit-identical inputs. NaN never equals anything.
    bool same (float a, float b) noexcept { return std::equal_to<float>() (a, b); }

    // a * b, rounded to float before any sum: the empty asm keeps the
    // compiler from fusing it into a multiply-add (as the AVX2 build would),
    // so that the smoothing rounds as the exact formulas do and settles on
    // the same fixed point; a fused step would leave every smoothed value a
    // few units in the last place away for good.
    float roundedProduct (float a, float b) noexcept
    {
        float p = a * b;
#if BULTA_WIDE_RENDER
        asm(""
            : "+x"(p));
#endif
        return p;
    }

    // Moves x toward t by the smoothing factor; notes whether x changed.
    void smoothToward (float& x, float t, float coef, bool& moved) noexcept
    {
        const float next = t + roundedProduct (x - t, coef);
        moved |= ! same (next, x);
        x = next;
    }
} // namespace

void Engine::Svf::setCutoff (float fc, float rate, float damping) noexcept
{
    fc = std::max (5.0f, std::min (0.45f * rate, fc));
    k = damping;
    setG (std::tan (kPi * fc / rate));
}

Engine::Macros Engine::macrosOf (const Params& p) noexcept
{
    Macros m;
    m.sLo = smoothstep (0.3f, 0.7f, p.stress);
    m.sHi = smoothstep (0.7f, 1.0f, p.stress);
    m.tight = clamp01 (p.tight);
    m.cutoffE = clamp01 (p.cutoff + 0.15f * m.sLo + 0.15f * m.sHi);
    m.qbiteE = clamp01 (p.qbite + 0.15f * m.sLo + 0.55f * m.sHi);
    m.decayE = clamp01 (p.decay + 0.25f * m.sLo + 0.10f * m.sHi);
    m.flaskE = clamp01 (p.flask + 0.45f * m.sLo + 0.35f * m.sHi);
    m.snapE = clamp01 (p.snap + 0.35f * m.sLo + 0.25f * m.sHi);
    m.meat = (1.0f - 0.6f * m.tight) * m.flaskE;
    m.qb = (1.0f - 0.5f * m.tight) * m.qbiteE;
    return m;
}

Engine::Engine() noexcept
{
    // Coefficients valid for 48 kHz from the start: a host that renders before
    // preparing gets silence.
    prepare (48000.0f);
}

void Engine::prepare (float rate) noexcept
{
    if (! isUsableSampleRate (rate))
        rate = sampleRate;
    sampleRate = rate;

    const float aaCut = 0.42f * rate;
    for (auto* f : { &aaOsc[0], &aaOsc[1], &aaShaped[0], &aaShaped[1] })
        f->setCutoff (aaCut, 4.0f * rate, 1.414f);
    for (auto& f : hpShaped)
        f.setCutoff (std::min (0.45f * rate, 90.0f), rate, 1.414f);
    decimator.build (aaOsc[0].a1, aaOsc[0].a2, aaOsc[0].a3);
    dcBlock.setCutoff (std::min (0.45f * rate, 25.0f), rate, 1.414f);
    tone.k = 2.0f;
    noiseFilter.k = 1.2f;

    quarterPeriod = 1.0 / (4.0 * static_cast<double> (rate));
    piPeriod = kPi / rate;
#if BULTA_WIDE_RENDER
    __builtin_cpu_init();
    wideRender = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#endif
    smoothCoef = std::exp (-1.0f / (0.005f * rate));
    glideCoef = std::exp (-1.0f / (0.006f * rate));
    peakRelease = std::exp (-1.0f / (0.15f * rate));

    reset();
}

void Engine::reset() noexcept
{
    for (auto* f : { &aaOsc[0], &aaOsc[1], &aaShaped[0], &aaShaped[1], &hpShaped[0], &hpShaped[1], &dcBlock, &tone, &noiseFilter })
        f->clear();
    noteCount = 0;
    pitchEnv = 0.0f;
    filterEnv = 0.0f;
    phase = 0.0;
    envStage = EnvStage::idle;
    envLevel = 0.0f;
    clickPos = -1;
    duckStage = DuckStage::idle;
    duckGain = 1.0f;
    retriggerLeft = 0;
    retriggerPending = false;
    peak = 0.0f;
    duckDepth = 0.0f;
    current = target; // a fault in current must not outlive the reset
    cache.invalidate();
}

void Engine::trigger() noexcept
{
    const auto m = macrosOf (current);
    const Eff eff { m.sLo, m.sHi, m.tight, m.decayE, m.snapE, current.material, current.click };
    const float snapT = eff.snapE * (1.0f - 0.75f * eff.tight);
    const float sr = sampleRate;

    // A note started now supersedes any fade still waiting to start one.
    retriggerPending = false;
    retriggerLeft = 0;

    noteVelocity = velocity;
    pitch = targetPitch;

    phase = 0.0;
    for (auto* f : { &aaOsc[0], &aaOsc[1], &aaShaped[0], &aaShaped[1], &hpShaped[0], &hpShaped[1], &tone, &noiseFilter })
        f->clear();

    envStage = EnvStage::attack;
    attackStep = 1.0f / std::max (0.0007f * sr, 1.0f); // 0.7 ms linear rise from the present level

    pitchEnv = 1.0f;
    pitchEnvDepth = 12.0f * snapT * (0.35f + 0.65f * velocity);
    const float tauMs = 4.0f + 20.0f * (1.0f - 0.7f * snapT) * (1.15f - 0.5f * velocity);
    pitchEnvCoef = std::exp (-1.0f / (tauMs * 0.001f * sr));

    filterEnv = 1.0f;
    filterEnvCoef = std::exp (-1.0f / ((0.02f + 0.04f * eff.decayE) * sr));

    startClick (eff);
}

void Engine::startClick (const Eff& eff) noexcept
{
    // Position among the materials; not finite or below 0 plays row 0.
    const float h = eff.material >= 0.0f ? 3.0f * std::min (eff.material, 1.0f) : 0.0f;
    const int i = std::min (static_cast<int> (h), 2);
    const float f = h - static_cast<float> (i);
    for (int c = 0; c < 9; ++c)
        clickMat[c] = rows[i][c] + (rows[i + 1][c] - rows[i][c]) * f;

    const float sr = sampleRate;
    noiseFilter.setCutoff (clickMat[noiseCutoff], sr, 1.2f);
    noiseFilter.clear();

    clickGain = 0.4f * eff.click * (0.3f + 0.7f * noteVelocity) * (1.0f - 0.55f * eff.tight);
    clickDrive = eff.sHi;
    clickPos = 0;
    clickLen = static_cast<int> (0.025f * sr);
}

template <class Maths>
void Engine::updateDerived() noexcept
{
    // Each group is recomputed only when its own inputs changed (always with
    // the reference maths): automating one parameter costs only its share.
    auto& d = cache.derived;
    const auto m = macrosOf (current);
    const bool all = ! Maths::takesShortcuts || ! d.valid;
    const float sr = sampleRate;

    if (all || ! same (m.decayE, d.m.decayE) || ! same (m.tight, d.m.tight))
    {
        const float td = decaySeconds<Maths> (m.decayE, 1.0f - 0.45f * m.tight); // s, -60 dB
        d.decayCoef = Maths::exp (-6.9078f / (td * sr));
        const float tr = std::min (std::max (0.25f * td * (1.0f - 0.7f * m.tight), 0.006f), 0.3f);
        d.releaseCoef = Maths::exp (-6.9078f / (tr * sr));
    }
    if (all || ! same (m.meat, d.m.meat))
    {
        d.drive = 1.0f + 10.0f * m.meat;
        d.bias = 0.35f * m.meat;
        d.offset = Maths::sin (1.25f * d.bias);
        d.meatHarm = 1.1f * m.meat;
        d.bodyNorm = 1.0f / (1.0f + 0.3f * m.meat);
    }
    if (all || ! same (m.cutoffE, d.m.cutoffE))
        d.cutoffBase = 80.0f * Maths::exp2 (6.6f * m.cutoffE);
    if (all || ! same (m.qb, d.m.qb))
    {
        d.toneK = 2.0f - 1.9f * Maths::pow (m.qb, 0.6f);
        d.envAmount = 1.0f + 4.0f * m.qb;
        d.bpMix = 0.8f * m.qb * d.toneK;
        d.yScale = 1.0f / (1.0f + 0.5f * m.qb);
    }
    if (all || ! same (current.output, d.output))
    {
        d.output = current.output;
        d.outGain = Maths::pow (10.0f, current.output / 20.0f);
    }
    d.m = m;
    d.valid = true;
}

template <class Maths>
float Engine::clickSample() noexcept
{
    const float* mat = clickMat;
    const float t = static_cast<float> (clickPos) / sampleRate; // s

    float tones = Maths::sin2pi (mat[toneFreq] * t) * Maths::exp (-t / (0.001f * mat[toneDecay]));
    if (mat[tone2Level] > 0.0f && mat[tone2Freq] > 0.0f)
        tones += mat[tone2Level] * Maths::sin2pi (mat[tone2Freq] * t) * Maths::exp (-t / (0.7f * 0.001f * mat[toneDecay]));

    // xorshift32 noise, read as signed and scaled to -1 .. 1.
    std::uint32_t x = noiseState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noiseState = x;
    const float w = static_cast<float> (static_cast<std::int32_t> (x)) * 4.656612873e-10f; // 2^-31
    const float noise = w * Maths::exp (-t / (0.001f * mat[noiseDecay]));

    float lp, bp;
    noiseFilter.run (noise, lp, bp);
    const float hp = noise - noiseFilter.k * bp - lp;
    const float nf = lp + mat[noiseShape] * (hp - lp);

    const float th = t < 0.002f ? Maths::sin (kPi * t / 0.002f) : 0.0f; // 2 ms half sine

    float c = 0.8f * mat[thump] * th + 1.5f * mat[noiseMix] * nf + (1.0f - 0.5f * mat[noiseMix]) * tones;
    if (clickDrive > 0.0f)
        c = c + (0.8f * Maths::tanh ((1.0f + 9.0f * clickDrive) * c) - c) * clickDrive;

    clickPos = clickPos + 1 < clickLen ? clickPos + 1 : -1;
    return c * clickGain;
}

template <class Maths>
float Engine::tick() noexcept
{
    cache.settled = isSettled();
    return tickBody<Maths, false>();
}

template <class Maths, bool wide>
inline float Engine::tickBody() noexcept
{
    constexpr bool shortcuts = Maths::takesShortcuts;

    // Parameter smoothing toward this block's values. Once current stops
    // changing it is a fixed point of the smoothing for this target, so the
    // shortcuts skip the step until target changes. The caller has checked
    // the settled flag against target and current (isSettled()); between
    // ticks only the smoothing and reset() write them, and both keep the flag
    // true to them.
    bool moved = false;
    if (! shortcuts || ! cache.settled)
    {
        const float sc = smoothCoef;
        for (const auto field : kSmoothed)
            smoothToward (current.*field, target.*field, sc, moved);
        for (const auto field : kStepped)
        {
            moved |= current.*field != target.*field;
            current.*field = target.*field;
        }
        cache.settled = ! moved;
        if (cache.settled)
        {
            cache.settledTarget = target;
            cache.settledCurrent = current;
        }
    }

    // Macros and the values derived from them depend only on current;
    // unchanged values give unchanged results, so the shortcuts reuse them.
    if (! shortcuts || moved || ! cache.derived.valid)
        updateDerived<Maths>();

    // Note start: a pending one fades the old note, then starts the new one.
    if (retriggerPending)
    {
        envLevel = std::max (envLevel - retriggerStep, 0.0f);
        if (retriggerLeft-- <= 1)
        {
            retriggerPending = false;
            envLevel = 0.0f;
            trigger();
        }
    }

    stepEnvelopes<Maths>();
    // Silent body: the shortcuts skip the oscillator and filters while the
    // amplitude envelope is exactly 0 (it is never negative).
    Voiced voiced;
    const bool sounding = ! (shortcuts && envLevel <= 0.0f);
    if (sounding)
        oscillate<Maths> (voiced);
    return finish<Maths, wide> (envLevel, sounding, voiced);
}

template <class Maths>
inline void Engine::stepEnvelopes() noexcept
{
    const auto& d = cache.derived;
    // Amplitude envelope (its decay and release factors are derived values).
    switch (envStage)
    {
        case EnvStage::attack:
            envLevel += attackStep;
            if (envLevel >= 1.0f)
            {
                envLevel = 1.0f;
                envStage = EnvStage::decay;
            }
            break;
        case EnvStage::decay:
            envLevel *= d.decayCoef;
            break;
        case EnvStage::release:
            envLevel *= d.releaseCoef;
            if (envLevel < 0.00001f)
            {
                envStage = EnvStage::idle;
                envLevel = 0.0f;
            }
            break;
        case EnvStage::idle:
            break;
    }

    // Glide and snap sweep.
    pitch = targetPitch + (pitch - targetPitch) * glideCoef;
    pitchEnv *= pitchEnvCoef;
}

template <class Maths>
inline void Engine::oscillate (Voiced& out) noexcept
{
    constexpr bool shortcuts = Maths::takesShortcuts;
    const float sr = sampleRate;
    const auto& d = cache.derived;
    // Pitch: n is the note number played, sweep the snap sweep in semitones;
    // f0 is the keytrack frequency (without the sweep), f the oscillator's.
    const float n = 12.0f * static_cast<float> (current.octave) + pitch;
    const float sweep = pitchEnv * pitchEnvDepth;
    float f, f0, keytrack;
    double inc;
    if constexpr (shortcuts)
    {
        // The keytrack frequency changes only while the pitch glides, and
        // without a sweep the oscillator runs at that same frequency.
        if (! same (n, cache.keyNote))
        {
            cache.keyNote = n;
            cache.keyFrequency = 440.0f * Maths::exp2Rounded ((n - 69.0f) / 12.0f);
            cache.keyRoot = std::sqrt (cache.keyFrequency / 55.0f);
        }
        f0 = cache.keyFrequency;
        keytrack = cache.keyRoot;
        // Once the sweep is below half a unit in the last place of n,
        // n + sweep rounds to n and the swept frequency is exactly f0.
        f = sweep > 0.0f && ! same (n + sweep, n) ? 440.0f * Maths::exp2Rounded ((n + sweep - 69.0f) / 12.0f) : f0;
        inc = static_cast<double> (f) * quarterPeriod;
    }
    else
    {
        f = 440.0f * Maths::exp2Rounded ((n + sweep - 69.0f) / 12.0f);
        inc = static_cast<double> (f) / (4.0 * static_cast<double> (sr));
        f0 = 440.0f * Maths::exp2Rounded ((n - 69.0f) / 12.0f);
        keytrack = std::sqrt (f0 / 55.0f);
    }

    // Oscillator and shaper at 4x rate (finish() decimates by keeping every
    // fourth sub-sample).
    Vec4 p {};
    const double last = phase + 4.0 * inc;
    if (shortcuts && last < 1.0)
    {
        // No wrap within these four: each sub-sample phase straight from
        // the first (side by side, rounded once instead of in a chain).
        using Vec2d = double __attribute__ ((vector_size (16)));
        const Vec2d lo = phase + Vec2d { 1.0, 2.0 } * inc;
        const Vec2d hi = phase + Vec2d { 3.0, 4.0 } * inc;
        p = Vec4 { static_cast<float> (lo[0]), static_cast<float> (lo[1]), static_cast<float> (hi[0]), static_cast<float> (hi[1]) };
        phase = last;
    }
    else
    {
        for (int j = 0; j < 4; ++j)
        {
            phase += inc;
            if (phase >= 1.0)
                phase -= std::floor (phase); // stays in 0..1 whatever the increment
            p[j] = static_cast<float> (phase);
        }
    }
    // The four sub-samples side by side.
    const Vec4 s = Maths::sin2pi4 (p);
    Vec4 osc = s; // at wave 0 (exactly) the mix is the sine itself
    if (! shortcuts || ! same (current.wave, 0.0f))
    {
        const Vec4 tr = select (p < 0.25f, 4.0f * p, select (p < 0.75f, 2.0f - 4.0f * p, 4.0f * p - 4.0f)); // triangle
        osc = s + current.wave * (tr - s);
    }
    Vec4 shaped {};
    if constexpr (shortcuts)
    {
        shaped = Maths::sin2pi4 (1.25f * (d.drive * osc + d.bias) * 0.159154943f); // angle / 2 pi
    }
    else
    {
        for (int j = 0; j < 4; ++j)
            shaped[j] = Maths::sin (1.25f * (d.drive * osc[j] + d.bias));
    }
    shaped -= d.offset;
    out.osc = osc;
    out.shaped = shaped;
    out.f0 = f0;
    out.keytrack = keytrack;
}

template <class Maths, bool wide>
inline float Engine::finish (float env, bool sounding, const Voiced& voiced) noexcept
{
    constexpr bool shortcuts = Maths::takesShortcuts;
    const float sr = sampleRate;
    const auto& d = cache.derived;
    const auto& m = d.m;

    float b = 0.0f;
    if (! sounding)
    {
        // Silent body: only the envelope that the next samples read moves on.
        filterEnv *= filterEnvCoef;
    }
    else
    {
        const Vec4 osc = voiced.osc;
        const Vec4 shaped = voiced.shaped;
        const float f0 = voiced.f0;
        const float keytrack = voiced.keytrack;

        float clean = 0.0f, shapedLp = 0.0f;
        if constexpr (shortcuts)
        {
            // The filter states live in the Svf fields, as the serial form's.
            if constexpr (wide)
                decimator.stepBoth (aaOsc, osc, aaShaped, shaped, clean, shapedLp);
            else
            {
                clean = decimator.step (aaOsc, osc);
                shapedLp = decimator.step (aaShaped, shaped);
            }
        }
        else
        {
            for (int j = 0; j < 4; ++j)
            {
                clean = aaOsc[1].lowPass (aaOsc[0].lowPass (osc[j]));
                shapedLp = aaShaped[1].lowPass (aaShaped[0].lowPass (shaped[j]));
            }
        }

        // Harmonics: the shaped wave above 90 Hz joins the clean body.
        const float h = hpShaped[1].highPass (hpShaped[0].highPass (shapedLp));
        const float x = clean + d.meatHarm * h;

        // Tone filter: keytracked cutoff opened by the filter envelope.
        filterEnv *= filterEnvCoef;
        const float e = (0.4f + 0.6f * noteVelocity) * d.envAmount * filterEnv; // octaves
        // Below 5e-8 octaves 2^e rounds to exactly 1 in float.
        const float opening = (shortcuts && e < 5.0e-8f) ? 1.0f : Maths::exp2 (e);
        float fc = d.cutoffBase * keytrack * opening;
        fc = std::max (fc, 2.2f * f0);
        fc = std::max (5.0f, std::min (0.45f * sr, fc));
        if (! shortcuts || ! same (fc, cache.toneFc) || ! same (d.toneK, cache.toneK))
        {
            tone.k = d.toneK;
            // The shortcuts multiply by pi / rate, made once in prepare().
            tone.setG (Maths::tan (shortcuts ? fc * piPeriod : kPi * fc / sr));
            cache.toneFc = fc;
            cache.toneK = d.toneK;
        }
        float lp, bp;
        tone.run (x, lp, bp);
        const float y = (lp + d.bpMix * bp) * d.yScale;

        // Body.
        b = y * env * (0.55f + 0.45f * noteVelocity) * 0.6f;
    }

    // Click.
    const float c = clickPos >= 0 ? clickSample<Maths>() : 0.0f;

    // Mix, duck and DC blocker.
    b = b * d.bodyNorm;
    stepDuck();
    const float g = duckGain;
    float v = dcBlock.highPass (b + c) * g;
    // With denormals flushed, a decaying DC blocker freezes near 1e-36 (its
    // small updates flush to zero) and would hold that offset forever; states
    // below 1e-30 (-600 dB) are cleared instead, so silence is exactly 0.
    if (std::fabs (dcBlock.s1) < 1.0e-30f && std::fabs (dcBlock.s2) < 1.0e-30f)
        dcBlock.clear();

    // Stress saturation.
    if (m.sHi > 0.0f)
        v = v + (Maths::tanh ((1.0f + 2.0f * m.sHi) * v) / (1.0f + 0.4f * m.sHi) - v) * m.sHi;

    // Output gain.
    v *= d.outGain;

    // A fault anywhere (overflow, NaN) silences the voice; checked before the
    // clipper, which would turn an infinity into a full-scale sample.
    if (! std::isfinite (v))
    {
        reset();
        return 0.0f;
    }

    // Soft clip above 0.7: the magnitude never exceeds 1.
    const float av = std::fabs (v);
    if (av > 0.7f)
        v = std::copysign (0.7f + 0.3f * Maths::tanh ((av - 0.7f) / 0.3f), v);

    // Meters.
    const float a = std::fabs (b * g);
    peak = a > peak ? a : peak * peakRelease;
    duckDepth = 1.0f - g;
    return v;
}

bool Engine::isSettled() const noexcept
{
    // Bitwise on purpose: also notices a value written into current from
    // outside, and a NaN or a sign of zero counts as a change. Params holds
    // only 4-byte fields, so it has no padding.
    // NOLINTBEGIN(bugprone-suspicious-memory-comparison)
    return cache.settled && std::memcmp (&target, &cache.settledTarget, sizeof target) == 0
           && std::memcmp (&current, &cache.settledCurrent, sizeof current) == 0;
    // NOLINTEND(bugprone-suspicious-memory-comparison)
}

bool Engine::atRest() const noexcept
{
    return isSettled() && envStage == EnvStage::idle && envLevel <= 0.0f && ! retriggerPending && clickPos < 0
           && duckStage == DuckStage::idle
           && same (duckGain, 1.0f) && same (dcBlock.s1, 0.0f) && same (dcBlock.s2, 0.0f);
}

template <class Maths>
void Engine::render (float* out, int n) noexcept
{
    cache.settled = isSettled(); // the ticks below keep it up to date
    if (Maths::takesShortcuts && n > 0 && atRest())
    {
        // Nothing sounds, nothing moves: every sample would be exactly 0. Of
        // the state only the meter's fall is observable; the pitch and the
        // sweep and filter envelopes are set afresh by the next note start.
        std::fill (out, out + n, 0.0f);
        float p = peak;
        for (int i = 0; i < n; ++i)
            p *= peakRelease;
        peak = p;
        duckDepth = 0.0f;
        return;
    }
#if BULTA_WIDE_RENDER
    // The reference maths always runs the plain build.
    if (Maths::takesShortcuts && wideRender)
    {
        renderWide<Maths> (out, n);
        return;
    }
#endif
    renderPlain<Maths> (out, n);
}

template <class Maths, bool wide>
inline void Engine::renderSpan (float* out, int n) noexcept
{
    int i = 0;
    while (i < n)
    {
        if (! Maths::takesShortcuts || ! cache.settled || ! cache.derived.valid || retriggerPending)
        {
            out[i++] = tickBody<Maths, wide>();
            continue;
        }
        // Nothing moves the parameters and no note start is pending, so the
        // envelopes and the oscillator depend on nothing else the samples
        // compute: they run ahead for a piece, as a loop without the long
        // chain of the filters, and the filters then follow, sample by
        // sample, in the same order of operations as tickBody().
        constexpr int piece = 32;
        const int len = std::min (piece, n - i);
        Voiced voiced[piece];
        float env[piece];
        float pitchAfter[piece];
        for (int k = 0; k < len; ++k)
        {
            stepEnvelopes<Maths>();
            env[k] = envLevel;
            pitchAfter[k] = pitch;
            if (! (envLevel <= 0.0f))
                oscillate<Maths> (voiced[k]);
        }
        for (int k = 0; k < len; ++k)
        {
            out[i++] = finish<Maths, wide> (env[k], ! (env[k] <= 0.0f), voiced[k]);
            if (! cache.derived.valid)
            {
                // A fault reset the voice: the rest of the piece runs sample
                // by sample from here, with the pitch this sample had (reset()
                // keeps the pitch; the other states the oscillator ran ahead
                // with it sets afresh).
                pitch = pitchAfter[k];
                break;
            }
        }
    }
}

template <class Maths>
void Engine::renderPlain (float* out, int n) noexcept
{
    renderSpan<Maths, false> (out, n);
}

#if BULTA_WIDE_RENDER
template <class Maths>
__attribute__ ((target ("avx2,fma"))) void Engine::renderWide (float* out, int n) noexcept
{
    renderSpan<Maths, true> (out, n);
}
#endif

template float Engine::tick<FastMaths>() noexcept;
template float Engine::tick<ExactMaths>() noexcept;
template void Engine::render<FastMaths> (float*, int) noexcept;
template void Engine::render<ExactMaths> (float*, int) noexcept;
} // namespace bulta
