// Note stack, MIDI events and duck start of the voice.
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace bulta
{
void Engine::handleMidi (const std::uint8_t* data, int size) noexcept
{
    if (data == nullptr || size < 3)
        return;
    const int status = data[0];
    const int d1 = data[1];
    const int d2 = data[2];
    if (d1 > 0x7f || d2 > 0x7f)
        return;

    const int kind = status & 0xf0;
    if (kind == 0x90 && d2 != 0)
        noteOn (d1, d2);
    else if (kind == 0x80 || kind == 0x90)
        noteOff (d1);
    else if (kind == 0xb0 && (d1 == 123 || d1 == 120))
        allNotesOff();
}

void Engine::noteOn (int note, int velocity127) noexcept
{
    if (note == target.kicknote)
    {
        startDuck();
        return;
    }

    const int held = noteCount;
    int* const end = notes + noteCount;
    if (int* const found = std::find (notes, end, note); found != end)
    {
        std::rotate (found, found + 1, end); // re-pressed: moves to the top
    }
    else if (noteCount < 16)
    {
        notes[noteCount++] = note;
    }
    targetPitch = static_cast<float> (note);

    if (held > 0 && (envStage == EnvStage::attack || envStage == EnvStage::decay))
        return; // legato: glide without a new attack

    velocity = static_cast<float> (velocity127) / 127.0f;
    if (envLevel > 0.001f)
    {
        // Fade the sounding note out over 1.5 ms first (tick() then triggers).
        retriggerLeft = std::max (static_cast<int> (0.0015f * sampleRate), 1);
        retriggerStep = envLevel / static_cast<float> (retriggerLeft);
        retriggerPending = true;
    }
    else
    {
        trigger();
    }
}

void Engine::noteOff (int note) noexcept
{
    int* const end = notes + noteCount;
    int* const found = std::find (notes, end, note);
    // The kick note's own note-offs are ignored, but a held bass note that
    // happens to equal the kick note (it may have changed meanwhile) is still
    // released.
    if (found == end && note == target.kicknote)
        return;
    if (found != end)
    {
        std::copy (found + 1, end, found);
        --noteCount;
    }

    if (noteCount > 0)
    {
        targetPitch = static_cast<float> (notes[noteCount - 1]);
        return;
    }
    if (retriggerPending)
    {
        retriggerPending = false;
        retriggerLeft = 0;
    }
    if (envStage != EnvStage::idle)
        envStage = EnvStage::release;
}

void Engine::allNotesOff() noexcept
{
    noteCount = 0;
    retriggerPending = false;
    if (envStage != EnvStage::idle)
        envStage = EnvStage::release;
}

void Engine::startDuck() noexcept
{
    const float d = std::min (target.duck, 1.0f);
    if (! (d >= 0.001f))
        return;
    const float sr = sampleRate;
    duckFloor = 1.0f - d;
    duckAttackLeft = std::max (static_cast<int> (0.002f * sr), 1);
    duckStep = (duckGain - duckFloor) / static_cast<float> (duckAttackLeft);
    duckHoldLeft = static_cast<int> ((0.008f + 0.07f * d) * sr);
    duckRelease = std::exp (-1.0f / ((0.015f + 0.09f * d) * sr));
    duckStage = DuckStage::attack;
}
} // namespace bulta
