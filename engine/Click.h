#pragma once

#include "engine/Maths.h"
#include "engine/Svf.h"

#include <cstdint>
#include <type_traits>

namespace bulta
{
// The attack click of a note, 25 ms long: two decaying tones, filtered noise
// and a 2 ms half-sine thump, mixed by a recipe morphed between four
// materials, then driven into tanh by stress. Its samples depend on nothing
// but its own state, so run() works out several at once; it is written once
// for one sample (V = float: the exact path) and for lanes of samples side by
// side (Vec4, Vec8: the fast path).
struct Click
{
    // The materials, one row each at material 0, 1/3, 2/3, 1.
    enum Column
    {
        toneFreq,    // first tone, Hz
        toneDecay,   // decay time constant of the tones, ms
        tone2Freq,   // second tone, Hz (0: none)
        tone2Level,  // level of the second tone (0: none)
        noiseMix,    // share of noise, 0 .. 1
        noiseCutoff, // noise filter cutoff, Hz
        noiseShape,  // noise filter response: 0 low-pass .. 1 high-pass
        noiseDecay,  // decay time constant of the noise, ms
        thump        // level of the 2 ms half sine
    };
    static constexpr float kMaterials[4][9] = {
        { 950.0f, 3.5f, 1580.0f, 0.35f, 0.25f, 1400.0f, 0.3f, 1.5f, 0.0f }, // Trä (wood)
        { 3200.0f, 0.6f, 5200.0f, 0.2f, 0.9f, 3000.0f, 1.0f, 1.2f, 0.0f },  // Vinyl
        { 2400.0f, 2.2f, 3710.0f, 0.7f, 0.35f, 4500.0f, 0.8f, 0.8f, 0.0f }, // Relä (relay)
        { 300.0f, 1.5f, 0.0f, 0.0f, 0.35f, 350.0f, 0.0f, 3.0f, 1.0f },      // Luft (air)
    };
    // The most samples one run() makes.
    static constexpr int kLongestRun = 32;

    // Starts the click of a note: material position 0 .. 1 (row 0 below 0
    // or when not finite), click amount, tight 0 .. 1, stress in its upper
    // band 0 .. 1 (the drive), the note's velocity 0 .. 1.
    void start (float material, float amount, float tight, float sHi, float noteVelocity, float sampleRate) noexcept;
    void reset() noexcept
    {
        pos = -1;
        noiseFilter.clear();
    }
    bool running() const noexcept { return pos >= 0; }
    // Samples left while running.
    int left() const noexcept { return len - pos; }

    // The next count samples of the click into out (count: 1 .. left(), at
    // most kLongestRun; out has room for count rounded up to the lanes of
    // V), and the noise state after each into noiseAfter.
    template <class Maths, class V>
    [[gnu::always_inline]] void run (float* out, std::uint32_t* noiseAfter, int count, float sampleRate) noexcept
    {
        constexpr int width = lanesIn<V>;
        const int lanes = (count + width - 1) / width * width;
        alignas (32) float tones[kLongestRun], noiseEnv[kLongestRun], thumps[kLongestRun], filtered[kLongestRun];
        const bool tone2 = mat[tone2Level] > 0.0f && mat[tone2Freq] > 0.0f;
        const float toneTau = 0.001f * mat[toneDecay], tone2Tau = 0.7f * 0.001f * mat[toneDecay]; // s
        const float noiseTau = 0.001f * mat[noiseDecay];                                          // s
        for (int at = 0; at < lanes; at += width)
        {
            const V t = timeOf<V> (pos + at, sampleRate); // s
            V sum = sin2piOf<Maths> (mat[toneFreq] * t) * expOf<Maths> (-t / toneTau);
            if (tone2)
                sum += mat[tone2Level] * sin2piOf<Maths> (mat[tone2Freq] * t) * expOf<Maths> (-t / tone2Tau);
            storeLanes (tones + at, sum);
            storeLanes (noiseEnv + at, expOf<Maths> (-t / noiseTau));
            const V th = sinOf<Maths> (3.14159265f * t / 0.002f);
            storeLanes (thumps + at, t < 0.002f ? th : V {}); // 2 ms half sine
        }
        // The noise runs sample by sample through its filter.
        for (int k = 0; k < count; ++k)
        {
            filtered[k] = filterNoise (nextNoise() * noiseEnv[k]);
            noiseAfter[k] = noiseState;
        }
        for (int k = count; k < lanes; ++k)
            filtered[k] = 0.0f;
        for (int at = 0; at < lanes; at += width)
        {
            V c = 0.8f * mat[thump] * loadLanes<V> (thumps + at) + 1.5f * mat[noiseMix] * loadLanes<V> (filtered + at)
                  + (1.0f - 0.5f * mat[noiseMix]) * loadLanes<V> (tones + at);
            if (drive > 0.0f)
                c = c + (0.8f * tanhOf<Maths> ((1.0f + 9.0f * drive) * c) - c) * drive;
            storeLanes (out + at, c * gain);
        }
        pos = pos + count < len ? pos + count : -1;
    }

    float mat[9] {}; // the material row of the running click, morphed
    float gain = 0.0f;
    float drive = 0.0f; // 0 .. 1
    int pos = -1;       // sample index inside the click; -1: none runs
    int len = 0;        // samples
    // Seeded once: the noise runs on from click to click.
    std::uint32_t noiseState = 0x9E3779B9u;
    Svf noiseFilter; // coefficients per click

private:
    // Seconds at the sample index first, and the samples after it in the
    // further lanes.
    template <class V>
    [[gnu::always_inline]] static V timeOf (int first, float sampleRate) noexcept
    {
        if constexpr (std::is_same_v<V, float>)
            return static_cast<float> (first) / sampleRate;
        else
        {
            LanesMask<V> n {};
            for (int j = 0; j < lanesIn<V>; ++j)
                n[j] = first + j;
            return __builtin_convertvector(n, V) / sampleRate;
        }
    }

    // xorshift32, read as signed and scaled to -1 .. 1.
    float nextNoise() noexcept
    {
        std::uint32_t x = noiseState;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        noiseState = x;
        return static_cast<float> (static_cast<std::int32_t> (x)) * 4.656612873e-10f; // 2^-31
    }

    // The noise through its filter, the response morphed by the material.
    float filterNoise (float noise) noexcept
    {
        float lp, bp;
        noiseFilter.run (noise, lp, bp);
        const float hp = noiseFilter.highPassOf (noise, lp, bp);
        return lp + mat[noiseShape] * (hp - lp);
    }
};
} // namespace bulta
