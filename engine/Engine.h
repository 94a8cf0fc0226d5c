#pragma once

#include "engine/Decimator.h"
#include "engine/Maths.h"

#include <cstdint>

namespace bulta
{
// Sample rates the voice accepts: finite, 1 kHz .. 1 MHz. Anything else is a
// host fault and the last accepted rate stays in use.
inline constexpr double kMinSampleRate = 1000.0;
inline constexpr double kMaxSampleRate = 1.0e6;
inline bool isUsableSampleRate (double rate) noexcept
{
    return rate >= kMinSampleRate && rate <= kMaxSampleRate; // false for NaN
}

// The monophonic bass voice: one mono sample per tick(). Plain data with the
// fields public, because block processing keeps the note stack and ducking
// writes the duck fields directly. Audio thread only; never allocates.
struct Engine
{
    // Plain parameter values, as block processing reads them.
    struct Params
    {
        int octave = -1;         // -2 .. 0
        float wave = 0.0f;       // 0 sine .. 1 triangle
        float flask = 0.15f;     // meat
        float decay = 0.3f;
        float material = 0.0f;   // 0, 1/3, 2/3, 1: the four click materials
        float click = 0.5f;
        float snap = 0.35f;
        float cutoff = 0.3f;
        float qbite = 0.2f;
        float duck = 0.7f;
        int kicknote = 36;       // MIDI note 0 .. 127
        float stress = 0.0f;
        float output = 0.0f;     // dB, -24 .. +6
        float tight = 0.5f;
    };
    static_assert (sizeof (Params) == 14 * sizeof (float), "compared bytewise: no padding");

    // Two-pole state-variable filter, linear trapezoidal form.
    struct Svf
    {
        float s1 = 0.0f, s2 = 0.0f;           // integrator states
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        float k = 1.414f;                     // damping, 2/Q

        // g = tan(pi * fc / rate), with fc already limited.
        void setG (float g) noexcept
        {
            a1 = 1.0f / (1.0f + g * (g + k));
            a2 = g * a1;
            a3 = g * a2;
        }

        // Limits fc to 5 Hz .. 0.45 * rate and sets the coefficients (std::tan:
        // used only where coefficients change per note or per rate).
        void setCutoff (float fc, float rate, float damping) noexcept;

        void clear() noexcept { s1 = s2 = 0.0f; }

        void run (float x, float& lp, float& bp) noexcept
        {
            const float u = x - s2;
            bp = a1 * s1 + a2 * u;
            lp = s2 + a2 * s1 + a3 * u;
            s1 = 2.0f * bp - s1;
            s2 = 2.0f * lp - s2;
        }
        float lowPass (float x) noexcept
        {
            float lp, bp;
            run (x, lp, bp);
            return lp;
        }
        float highPass (float x) noexcept
        {
            float lp, bp;
            run (x, lp, bp);
            return x - k * bp - lp;
        }
    };

    // Macro quantities derived from a Params record (stress and tight applied).
    struct Macros
    {
        float sLo, sHi, tight;                       // S_lo, S_hi, T
        float cutoffE, qbiteE, decayE, flaskE, snapE; // effective values
        float meat, qb;                               // M, Qb
    };
    static Macros macrosOf (const Params&) noexcept;

    // Effective settings of a note, handed from trigger() to startClick().
    struct Eff
    {
        float sLo, sHi, tight, decayE, snapE;
        float material, click;
    };

    Engine() noexcept;

    // Sets the rate (Hz, a usable one), the rate-bound coefficients, resets
    // the voice and jumps current to target.
    void prepare (float rate) noexcept;
    // Silences the voice: filters, envelopes, click, duck, note stack; current
    // jumps to target. Parameters, pitch, velocities and noise keep theirs.
    void reset() noexcept;

    void trigger() noexcept;
    void startClick (const Eff&) noexcept;

    // The next output sample, within -1 .. +1.
    template <class Maths = FastMaths>
    float tick() noexcept;
    // tick() for n samples into out.
    template <class Maths = FastMaths>
    void render (float* out, int n) noexcept;

    // One MIDI event: only complete note-on, note-off and controller 120/123
    // messages with 7-bit data act; anything else, or fewer than three bytes,
    // is ignored. The channel is ignored.
    void handleMidi (const std::uint8_t* data, int size) noexcept;
    void noteOn (int note, int velocity127) noexcept;
    void noteOff (int note) noexcept;
    void allNotesOff() noexcept;

    // Starts (or restarts from the present gain) a duck of depth target.duck.
    void startDuck() noexcept;
    // One sample of the duck envelope.
    void stepDuck() noexcept
    {
        switch (duckStage)
        {
            case 1:
                duckGain -= duckStep;
                if (duckAttackLeft-- <= 1)
                {
                    duckGain = duckFloor;
                    duckStage = 2;
                }
                break;
            case 2:
                if (duckHoldLeft-- < 2)
                    duckStage = 3;
                break;
            case 3:
                duckGain = 1.0f - (1.0f - duckGain) * duckRelease;
                if (duckGain > 0.9995f)
                {
                    duckGain = 1.0f;
                    duckStage = 0;
                }
                break;
            default:
                break;
        }
    }

    // ---- state ---------------------------------------------------------------
    float peak = 0.0f;       // peak follower of the ducked body (meter)
    float duckDepth = 0.0f;  // 1 - duckGain (meter)
    float sampleRate = 48000.0f;
    Params target;           // this block's parameter values
    Params current;          // smoothed toward target every sample
    float smoothCoef = 0.0f; // 5 ms
    float glideCoef = 0.0f;  // 6 ms
    float peakRelease = 0.0f; // 150 ms

    int notes[16] {}; // held bass notes, oldest first
    int noteCount = 0;
    float targetPitch = 36.0f; // MIDI note number
    float pitch = 36.0f;
    float noteVelocity = 1.0f; // 0..1, latched at note start
    float velocity = 1.0f;     // 0..1, last note-on that started a note

    bool retriggerPending = false;
    int retriggerLeft = 0;
    float retriggerStep = 0.0f;

    double phase = 0.0; // oscillator phase, 0 <= phase < 1
    int envStage = 0;   // 0 idle, 1 attack, 2 decay, 3 release
    float envLevel = 0.0f;
    float attackStep = 0.0f;
    float pitchEnvDepth = 0.0f; // semitones
    float pitchEnv = 0.0f;
    float pitchEnvCoef = 0.0f;
    float filterEnv = 0.0f;
    float filterEnvCoef = 0.0f;

    Svf aaOsc[2];    // oscillator anti-alias low-passes at 4x rate
    Svf aaShaped[2]; // shaper anti-alias low-passes at 4x rate
    Svf hpShaped[2]; // 90 Hz high-passes on the shaped signal
    Svf dcBlock;     // 25 Hz high-pass on the mix
    Svf tone;        // resonant tone low-pass, coefficients per sample
    Svf noiseFilter; // click noise filter, coefficients per note

    float clickMat[9] {}; // the morphed material row of the running click
    float clickGain = 0.0f;
    float clickDrive = 0.0f;
    int clickPos = -1; // -1: no click
    int clickLen = 0;
    std::uint32_t noiseState = 0x9E3779B9u;

    int duckStage = 0; // 0 idle, 1 attack, 2 hold, 3 release
    float duckGain = 1.0f;
    float duckFloor = 1.0f;
    float duckStep = 0.0f;
    float duckRelease = 0.0f;
    int duckAttackLeft = 0;
    int duckHoldLeft = 0;

    // ---- values derived from current, kept while current stands still -------
    struct Derived
    {
        Macros m {};
        float decayCoef = 0.0f;   // per-sample factor of the decay stage
        float releaseCoef = 0.0f; // per-sample factor of the release stage
        float drive = 1.0f, bias = 0.0f, offset = 0.0f; // shaper D, B, O
        float cutoffBase = 0.0f;  // 80 * 2^(6.6 cutoff_e), Hz
        float toneK = 2.0f;       // tone damping
        float envAmount = 0.0f;   // 1 + 4 Qb
        float bpMix = 0.0f;       // 0.8 Qb k
        float yScale = 1.0f;      // 1 / (1 + 0.5 Qb)
        float meatHarm = 0.0f;    // 1.1 M
        float bodyNorm = 1.0f;    // 1 / (1 + 0.3 M)
        float output = 0.0f;      // dB the gain was made for
        float outGain = 1.0f;     // 10^(output / 20)
        bool valid = false;
    };
    Derived derived;
    double quarterPeriod = 1.0 / 192000.0; // 1 / (4 sampleRate), s
    float piPeriod = 3.14159265f / 48000.0f; // pi / sampleRate: tan argument per Hz of cutoff
    float keyNote = -1.0e30f; // note number keyFrequency and keyRoot belong to
    float keyFrequency = 0.0f; // f0, Hz
    float keyRoot = 0.0f;      // sqrt(f0 / 55)
    bool settled = false;  // current (settledCurrent) is a fixed point of the smoothing toward settledTarget
    Params settledTarget;
    Params settledCurrent;
    // render() runs the build of its loop for AVX2 and FMA: set by prepare()
    // when the processor has both (the output then differs from the plain
    // build by rounding only); false runs the build for any x86-64.
    bool wideRender = false;
    Decimator decimator;  // aaOsc / aaShaped as one four-sub-sample step (fast maths)
    float toneFc = -1.0f; // cutoff and damping the tone coefficients were made for
    float toneKUsed = -1.0f;

private:
    // True when the voice is silent and settled, so that ticking would only
    // produce zeros: no envelope, click, pending start or duck runs, the DC
    // blocker is empty and current has reached target.
    bool atRest() const noexcept;
    // True when current is still the fixed point of the smoothing toward an
    // unchanged target, so that a smoothing step would change nothing.
    bool isSettled() const noexcept;
    // The body of tick(), inlined into each build of the render loop.
    // wide: compiled into the AVX2 build (eight-lane vectors are one
    // instruction there).
    template <class Maths, bool wide>
    [[gnu::always_inline]] inline float tickBody() noexcept;
    // The oscillator's output for one sample: the four sub-samples of the
    // mixed wave and of the shaped wave, the keytrack frequency and its
    // square root over 55 Hz.
    struct Voiced
    {
        Vec4 osc, shaped;
        float f0, keytrack;
    };
    // tickBody() in parts: the amplitude, glide and sweep envelopes; the
    // oscillator and shaper; everything after them (env: this sample's
    // amplitude envelope; sounding: voiced holds this sample's oscillator).
    template <class Maths>
    [[gnu::always_inline]] inline void stepEnvelopes() noexcept;
    template <class Maths>
    [[gnu::always_inline]] inline void oscillate (Voiced&) noexcept;
    template <class Maths, bool wide>
    [[gnu::always_inline]] inline float finish (float env, bool sounding, const Voiced& voiced) noexcept;
    // render() for one build of the loop.
    template <class Maths, bool wide>
    [[gnu::always_inline]] inline void renderSpan (float* out, int n) noexcept;
    template <class Maths>
    void renderPlain (float* out, int n) noexcept;
    template <class Maths>
    void renderWide (float* out, int n) noexcept;
    template <class Maths>
    void updateDerived() noexcept;
    template <class Maths>
    float clickSample() noexcept;
};

// The maths sets the voice is compiled for (Engine.cpp).
extern template float Engine::tick<FastMaths>() noexcept;
extern template float Engine::tick<ExactMaths>() noexcept;
extern template void Engine::render<FastMaths> (float*, int) noexcept;
extern template void Engine::render<ExactMaths> (float*, int) noexcept;
} // namespace bulta
