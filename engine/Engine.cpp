#include "engine/Engine.h"

#include "engine/OutputStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>

namespace bulta
{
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

    osc.prepare (rate);
    toneFilter.prepare (rate);
    mixer.prepare (rate);
    oversampledOutput.prepare();

    wideRender = wideRenderAllowed && processorRunsWideRender();
    controls.prepare (rate);
    env.prepare (rate);

    reset();
}

void Engine::reset() noexcept
{
    osc.setQuality (wantedQuality); // silent now: the quality asked for applies at once
    osc.reset();
    oversampledOutput.clear();
    toneFilter.reset();
    mixer.reset();
    noteCount = 0;
    pedalHeld[0] = pedalHeld[1] = pedalHeld[2] = pedalHeld[3] = 0;
    env.reset();
    click.reset();
    duck.reset();
    retriggerLeft = 0;
    retriggerPending = false;
    current = target; // a fault in current must not outlive the reset
    controls.invalidate();
}

void Engine::trigger() noexcept
{
    start (current);
}

void Engine::start (const Params& p) noexcept
{
    const auto m = Controls::macrosOf (p);
    const Eff eff { m.sLo, m.sHi, m.tight, m.decayE, m.snapE, p.material, p.click };
    const float snapT = eff.snapE * (1.0f - 0.75f * eff.tight);

    // A note started now supersedes any fade still waiting to start one.
    retriggerPending = false;
    retriggerLeft = 0;

    noteVelocity = velocity;
    env.start (snapT, velocity, eff.decayE, sampleRate);

    takeWantedQuality(); // a new note takes the quality asked for
    osc.reset();
    toneFilter.reset(); // the DC blocker keeps its state

    startClick (eff);
}

void Engine::startClick (const Eff& eff) noexcept
{
    click.start (eff.material, eff.click, eff.tight, eff.sHi, noteVelocity, sampleRate);
}

// ---- the reference: exact maths, no shortcuts ---------------------------------

float Engine::tickReference() noexcept
{
    using Maths = ExactMaths;
    controls.smoothExact (target, current);
    const auto d = controls.derivedOf (current);

    // Note start: a pending one fades the old note, then starts the new one.
    if (noteStartDue())
        startPendingNote (current);
    else if (retriggerPending)
        fadeBeforeNoteStart();

    env.step (d.decayCoef, d.releaseCoef);
    Oscillator::Voiced voiced;
    osc.run<Maths> (voiced, env.note (current.octave), env.sweepSemitones(), Oscillator::Shape { current.wave, d.drive, d.bias, d.offset },
                    sampleRate);
    const float sr = sampleRate;

    float clean = 0.0f, shapedLp = 0.0f;
    osc.decimate<Maths, false> (voiced, clean, shapedLp);

    // Harmonics and tone filter: keytracked cutoff opened by the filter envelope.
    float a1, a2, a3;
    const ToneFilter::Inputs in { &d.cutoffBase, &voiced.keytrack, &voiced.f0, &d.envAmount, &env.filter, &d.toneK };
    toneFilter.coefficients<Maths, float> ({ &a1, &a2, &a3 }, in, filterVelocity(), 1);
    const float y = toneFilter.run (clean, shapedLp, d.meatHarm, d.toneK, a1, a2, a3, d.bpMix, d.yScale);

    float b = bodyOf (y, env.level);
    float c = 0.0f;
    if (click.running())
    {
        std::uint32_t noiseAfter;
        click.run<Maths, float> (&c, &noiseAfter, 1, sr);
    }
    b = b * d.bodyNorm;
    return finish (mix (b, c), d.sHi, d.outGain);
}

float Engine::finish (float v, float sHi, float outGain) noexcept
{
    // A fault anywhere (overflow, NaN) silences the voice.
    if (osc.quality == Quality::high)
    {
        float up[4];
        const float sHis[4] { sHi, sHi, sHi, sHi }, gains[4] { outGain, outGain, outGain, outGain };
        oversampledOutput.up (v, up);
        if (OutputStage::run<ExactMaths, float> (up, sHis, gains, 4) < 4)
        {
            reset();
            return 0.0f;
        }
        return oversampledOutput.down (up);
    }
    if (OutputStage::run<ExactMaths, float> (&v, &sHi, &outGain, 1) == 0)
    {
        reset();
        return 0.0f;
    }
    return v;
}

} // namespace bulta
