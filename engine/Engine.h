#pragma once

// The monophonic bass voice. One output sample passes these blocks in order;
// tickReference() runs them one sample at a time with the exact maths, the
// fast render loop, renderPiece(), a piece of samples at a time (see
// "Shortcuts" below). Each block is a class of its own with its state,
// prepare/reset and processing:
//
//   block                  what it does                                    where
//   ---------------------  ----------------------------------------------  -----------------------
//   controls               current follows target with a 5 ms one-pole;    Controls.h
//                          stress and tight reshape the controls into
//                          effective values; coefficients made from them
//   note start             a sounding note fades out over 1.5 ms, then     noteOn(), renderPiece(),
//                          the new note starts: phase and filters (but     trigger(), start()
//                          the DC blocker) cleared, click started
//   envelopes              amplitude (0.7 ms attack, decay while held,     Envelopes.h
//                          release), filter envelope, 6 ms glide, bend
//                          with 0.5 ms smoothing, the snap pitch sweep
//   oscillator, shaper     sine/triangle mix and the fläsk shaper at four  Oscillator.h
//   and decimation         times the rate; two anti-alias low-passes on
//                          each, every fourth sub-sample kept
//   harmonics and tone     the shaped wave above 90 Hz joins the clean;    ToneFilter.h
//                          resonant low-pass, cutoff keytracked and
//                          opened by the filter envelope; band-pass added
//   body                   times amplitude envelope and velocity           tickReference() /
//                                                                          runFilters()
//   click                  the material's tones, filtered noise, thump     Click.h
//   mix, duck, DC blocker  body + click through a 25 Hz high-pass, times   Mix.h (mix()), Duck.h
//   and meters             the duck gain; peak of the ducked body, depth
//   output stage           stress saturation, output gain, fault check     OutputStage.h; the fault
//                          (a non-finite sample resets the voice and       resets in finish() /
//                          gives 0), soft clip: never beyond +-1; in       runOutput();
//                          high quality at 4x rate                         OutputOversampler.h
//
// Sources: Engine.cpp (preparing, note starts, the reference),
// EngineRender.cpp (tick(), render() and the fast render loop, which call
// into Engine.cpp and never the other way), EngineEvents.cpp (note stack,
// MIDI, duck start), and the blocks' own files (Mix.h: the mix, which both
// paths share).
//
// Shortcuts. The voice is compiled for two maths sets (engine/Maths.h).
// ExactMaths is the reference (tickReference()) and takes none of the
// shortcuts; FastMaths (takesShortcuts) takes all of them: tick() and
// render() both run renderPiece() in the same build, for one sample or a
// piece at a time. The shortcuts of a block live in its file; those of the
// render loop are listed here. Each relies on the invariant given and is
// guarded by the test named (FastMaths.VoiceStaysWithin90dBOfTheExactFormulas
// compares the two maths sets sample by sample, plain and AVX2 build, with
// automation, long notes and a busy part of retriggered notes, kicks and
// automation; Voice.RenderMatchesTickByTick compares render() with tick()
// after tick(); BlockProcessing.AnySplitIntoBlocksGivesIdenticalOutput any
// split into blocks, in the build this processor runs).
//
//   - Pieces: the smoothing does not depend on the voice, and the envelopes
//     and the oscillator depend on nothing the filters compute, so each runs
//     a piece of up to kPiece samples ahead and the filters follow sample by
//     sample. A pending note start ends the piece before it and begins the
//     next (with the parameters of its own sample); a fault inside a piece
//     ends the piece there, with the pitch and noise of that sample (the
//     filters and the mix have run past it, but reset() sets all their
//     states afresh). Every per-sample value is computed
//     lane by lane with the same operations wherever a piece begins, so
//     piece boundaries do not show. Guard: the three tests above.
//   - Lanes: the values derived from the parameters, the tone filter's
//     coefficients, the click's tones and envelopes, and the output stage
//     after the mix (saturation, gain, fault check, soft clip) are computed
//     for several samples at once (eight lanes in the AVX2 build, four in
//     the portable one). Guard: the -90 dB test (busy part),
//     FastMaths.EachApproximationHoldsItsStatedError,
//     Voice.RenderMatchesTickByTick (a fault in the middle of a piece).
//   - Settled smoothing and derived groups: the controls work
//     out only what moved (engine/Controls.h); render() checks once per call
//     whether current has settled, the pieces keep it up to date.
//   - Silent body: in a piece where the amplitude envelope stays exactly 0
//     (never negative) the oscillator, shaper and filters are skipped; the
//     next note start clears all of them and the phase, so skipped work
//     cannot reach the output. Only the envelopes move on. (Tested sample by
//     sample, the skip cost more than it saved.) Guard: the -90 dB test
//     (notes released to silence and restarted).
//   - At rest: when nothing sounds or moves (atRest()), render() fills zeros
//     and lets only the meter fall. Guard: Voice.RenderMatchesTickByTick,
//     BlockProcessing.DenormalsAreFlushedThroughALongReleaseIntoSilence.
//   - AVX2 build: where the processor has AVX2 and FMA, tick() and render()
//     run a build of the loop for them (wideRender); rounding differs only.
//     Guard: the -90 dB test (AVX2 build).

#include "engine/Click.h"
#include "engine/Controls.h"
#include "engine/Decimator.h"
#include "engine/Duck.h"
#include "engine/Envelopes.h"
#include "engine/Oscillator.h"
#include "engine/OutputOversampler.h"
#include "engine/Svf.h"
#include "engine/ToneFilter.h"
#include "engine/Maths.h"
#include "engine/MidiSettings.h"
#include "engine/Mix.h"
#include "engine/Quality.h"
#include "engine/RenderBuild.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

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
// fields public, so that tests can set up and inspect any state; events
// reach it through the methods. Audio thread only; never allocates.
struct Engine
{
    // Plain parameter values, as block processing reads them (engine/Params.h),
    // and the fields current follows smoothly or takes at once.
    using Params = bulta::Params;
    static constexpr const auto& kSmoothed = kSmoothedFields;
    static constexpr const auto& kStepped = kSteppedFields;

    using Svf = bulta::Svf;

    // Macro quantities derived from a Params record (stress and tight applied).
    using Macros = Controls::Macros;
    static Macros macrosOf (const Params& p) noexcept { return Controls::macrosOf (p); }

    // Effective settings of a note, handed from trigger() to startClick().
    struct Eff
    {
        float sLo, sHi, tight, decayE, snapE;
        float material, click;
    };

    // Stages of the amplitude envelope and of the duck.
    using EnvStage = Envelopes::Stage;
    using DuckStage = Duck::Stage;

    // The decay curve: time in seconds to fall by 60 dB for the decay
    // parameter's value 0 .. 1, 40 ms .. 4 s, times scale (tight shortens
    // it). The decay value text shows it with scale 1; decayValueOf() is its
    // inverse, for typed times.
    template <class Maths = ExactMaths>
    static float decaySeconds (float value, float scale = 1.0f) noexcept
    {
        return bulta::decaySeconds<Maths> (value, scale);
    }
    static double decayValueOf (double seconds) noexcept { return std::log (seconds / 0.04) / std::log (100.0); }

    Engine() noexcept;

    // Sets the rate (Hz, a usable one), the rate-bound coefficients, resets
    // the voice and jumps current to target.
    void prepare (float rate) noexcept;
    // Silences the voice: filters, envelopes, click, duck, note stack; current
    // jumps to target. Parameters, pitch, bend, pedal, MIDI settings,
    // velocities and noise keep theirs.
    void reset() noexcept;

    void trigger() noexcept;
    void startClick (const Eff&) noexcept;

    // The next output sample, within -1 .. +1.
    template <class Maths = FastMaths>
    float tick() noexcept;
    // tick() for n samples into out.
    template <class Maths = FastMaths>
    void render (float* out, int n) noexcept;

    // One MIDI event. Complete three-byte messages with 7-bit data act: note-on
    // and note-off, pitch bend, and the controllers sustain pedal (64), reset
    // all controllers (121), all sound off (120) and all notes off (123);
    // anything else, or fewer than three bytes, is ignored. The kick note on
    // the kick channel ducks; notes, bend and controllers on the bass channel
    // play (see MidiSettings).
    void handleMidi (const std::uint8_t* data, int size) noexcept;
    // The settings handleMidi() follows; a change of the bend range moves the
    // sounding bend with it, and turning the pedal off lets it up.
    void setMidiSettings (const MidiSettings&) noexcept;
    const MidiSettings& midiSettings() const noexcept { return midi; }

    // A note-on on every channel: the kick note ducks, any other plays.
    void noteOn (int note, int velocity127) noexcept;
    // A note-off on every channel: the kick note's own are ignored.
    void noteOff (int note) noexcept;
    // A bass note pressed or released. A released key's note stays held while
    // the sustain pedal is down, unless mayHold is false.
    void playNote (int note, int velocity127) noexcept;
    void releaseNote (int note, bool mayHold = true) noexcept;
    // The sustain pedal; its release lets go of the notes whose keys are up.
    void setPedal (bool down) noexcept;
    // The 14-bit pitch bend, 0 .. 16383, centre 8192.
    void setBend (int value14) noexcept;
    // Releases every note, the pedal included, and centres the bend.
    void allNotesOff() noexcept;
    // Centres the bend and lets the pedal up (controller 121).
    void resetControllers() noexcept;

    // The body's quality (engine/Quality.h). A change takes effect at the
    // next note start, where the oscillator starts afresh anyway, or at once
    // while the body is silent, so that it never breaks a sounding note.
    void setQuality (Quality wanted) noexcept
    {
        wantedQuality = wanted;
        if (env.level <= 0.0f && ! retriggerPending)
            takeWantedQuality();
    }
    // The quality the body renders with now.
    Quality quality() const noexcept { return osc.quality; }

    // Starts (or restarts from the present gain) a duck of depth target.duck.
    void startDuck() noexcept;
    // One sample of the duck envelope.
    void stepDuck() noexcept { duck.step(); }

    // ---- state ---------------------------------------------------------------
    float sampleRate = 48000.0f;
    Params target;  // this block's parameter values
    Params current; // smoothed toward target every sample

    int notes[16] {}; // held bass notes, oldest first
    int noteCount = 0;
    float bendPosition = 0.0f; // the last bend message, -1 .. +1
    MidiSettings midi;
    bool pedalDown = false;
    // Keys released while the pedal was down whose notes the stack still
    // holds, one bit per note number.
    std::uint32_t pedalHeld[4] {};
    float noteVelocity = 1.0f; // 0..1, latched at note start
    float velocity = 1.0f;     // 0..1, last note-on that started a note

    Quality wantedQuality = Quality::normal; // taken at the next note start

    bool retriggerPending = false;
    int retriggerLeft = 0;
    float retriggerStep = 0.0f;

    // The blocks, in the order of the signal chain.
    Envelopes env;                       // amplitude and filter envelopes, glide, bend and sweep
    Oscillator osc;                      // oscillator, shaper and decimation at 4x rate
    ToneFilter toneFilter;               // harmonics and the resonant tone filter
    Click click;                         // the attack click and its noise
    Duck duck;                           // the duck envelope and its gain
    Mix mixer;                           // the DC blocker, and the meters: mixer.peak, mixer.duckDepth
    OutputOversampler oversampledOutput; // high quality: the output stage at 4x rate

    // render() runs the build of its loop for AVX2 and FMA: set by prepare()
    // when the processor has both (the output then differs from the plain
    // build by rounding only); false runs the build for any x86-64.
    bool wideRender = false;
    // Whether prepare() may choose the AVX2 build at all: true in the
    // product; benchmarks and tests clear it to run the portable build on a
    // processor that has AVX2. Process-wide, set before preparing.
    static inline bool wideRenderAllowed = true;

    // The longest piece the fast render loop works out ahead of the filters.
    static constexpr int kPiece = Controls::kPiece;
    Controls controls; // smoothing, macros and the values derived from them

private:
    // True when the voice is silent and settled, so that ticking would only
    // produce zeros: no envelope, click, pending start or duck runs, the DC
    // blocker is empty and current has reached target.
    bool atRest() const noexcept;
    // After notes left the stack: glide back to the newest still held, or
    // release the voice when none is.
    void followStack() noexcept;
    // trigger() with the parameter values p in place of current.
    void start (const Params& p) noexcept;

    // The reference: one sample with the exact maths and no shortcuts, in
    // the order of the stages above; the values derived from p.
    float tickReference() noexcept;
    // From the body b (ducked here) and the click c: duck, DC blocker and
    // meters; the mixed sample.
    [[gnu::always_inline]] float mix (float b, float c) noexcept
    {
        stepDuck();
        return mixer.process (b, c, duck.gain);
    }
    // The body: the tone filter's output y times the amplitude envelope's
    // level and the note's velocity.
    [[gnu::always_inline]] float bodyOf (float y, float level) const noexcept
    {
        return y * level * (0.55f + 0.45f * noteVelocity) * 0.6f;
    }
    // How far the note's velocity opens the filter envelope.
    float filterVelocity() const noexcept { return 0.4f + 0.6f * noteVelocity; }
    // Whether the pending note starts on this sample (its fade is over).
    bool noteStartDue() const noexcept { return retriggerPending && retriggerLeft <= 1; }
    // One sample of the fade that comes before a pending note start.
    void fadeBeforeNoteStart() noexcept
    {
        env.level = std::max (env.level - retriggerStep, 0.0f);
        --retriggerLeft;
    }
    // The pending note starts, the old one faded to 0, with the values p.
    void startPendingNote (const Params& p) noexcept
    {
        env.level = 0.0f;
        start (p);
    }
    // From a mixed sample: stress saturation, output gain, fault check
    // (a fault resets the voice and gives 0) and soft clip, exact maths.
    float finish (float v, float sHi, float outGain) noexcept;
    // The quality asked for takes effect: the body's, and the output stage's
    // oversampling starts afresh when it changes (at a note start, after the
    // fade, or while silent, so the mix is at or near 0).
    void takeWantedQuality() noexcept
    {
        if (osc.quality != wantedQuality)
            oversampledOutput.clear();
        osc.setQuality (wantedQuality);
    }

    // The fast maths render loop, compiled into each build (wide: the AVX2
    // build, where eight-lane vectors are one instruction), one piece of at
    // most kPiece samples at a time (see "Shortcuts" above). renderPiece()
    // returns the samples it rendered: all len, or fewer after a fault.
    template <bool wide>
    [[gnu::always_inline]] inline void renderSpan (float* out, int n) noexcept;
    template <bool wide>
    [[gnu::always_inline]] inline int renderPiece (float* out, int len) noexcept;
    // A piece's stages (EngineRender.cpp): what runs ahead of the filters,
    // the filters and the mix, and the output stage with the fault check.
    struct Piece;
    template <bool wide>
    [[gnu::always_inline]] inline void runAhead (Piece&, int len) noexcept;
    template <bool wide>
    [[gnu::always_inline]] inline void runFilters (Piece&, int len) noexcept;
    template <bool wide>
    [[gnu::always_inline]] inline int runOutput (Piece&, float* out, int len) noexcept;
    template <bool wide>
    [[gnu::always_inline]] inline int runOutputOversampled (Piece&, int len) noexcept;
    // The build of the loop this processor runs (wideRender), for tick()
    // and render() alike.
    void renderBuild (float* out, int n) noexcept;
    void renderPlain (float* out, int n) noexcept;
    void renderWide (float* out, int n) noexcept;
};

// The maths sets the voice is compiled for (Engine.cpp).
extern template float Engine::tick<FastMaths>() noexcept;
extern template float Engine::tick<ExactMaths>() noexcept;
extern template void Engine::render<FastMaths> (float*, int) noexcept;
extern template void Engine::render<ExactMaths> (float*, int) noexcept;
} // namespace bulta
