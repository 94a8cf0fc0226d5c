// Note stack, MIDI events and duck start of the voice.
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace bulta
{
namespace
{
    bool isSet (const std::uint32_t (&bits)[4], int note) noexcept
    {
        return (bits[note >> 5] >> (note & 31) & 1u) != 0;
    }
    void setBit (std::uint32_t (&bits)[4], int note, bool on) noexcept
    {
        const std::uint32_t mask = 1u << (note & 31);
        bits[note >> 5] = on ? bits[note >> 5] | mask : bits[note >> 5] & ~mask;
    }
    // The notes a key can play, and the bits of pedalHeld: the note stack and
    // the pedal take no others (noteOn() and its kin are public).
    bool isMidiNote (int note) noexcept { return note >= 0 && note <= 127; }
} // namespace

void Engine::handleMidi (const std::uint8_t* data, int size) noexcept
{
    if (data == nullptr || size < 3)
        return;
    const int status = data[0];
    const int d1 = data[1];
    const int d2 = data[2];
    if (status < 0x80 || d1 > 0x7f || d2 > 0x7f)
        return;

    const int kind = status & 0xf0;
    const int channel = (status & 0x0f) + 1;
    const bool bass = MidiSettings::listensTo (midi.bassChannel, channel);
    const bool kick = d1 == target.kicknote && MidiSettings::listensTo (midi.kickChannel, channel);

    if (kind == 0x90 && d2 != 0)
    {
        if (kick)
            startDuck();
        else if (bass)
            playNote (d1, d2);
    }
    else if (kind == 0x80 || kind == 0x90)
    {
        // The kick note's own note-offs are ignored, but a held bass note that
        // happens to equal the kick note (it may have changed meanwhile) is
        // still released, and the pedal never holds it.
        if (! bass)
            return;
        if (kick)
        {
            if (std::find (notes, notes + noteCount, d1) != notes + noteCount)
                releaseNote (d1, false);
        }
        else
        {
            releaseNote (d1);
        }
    }
    else if (! bass)
    {
        return;
    }
    else if (kind == 0xe0)
    {
        setBend (d1 | d2 << 7);
    }
    else if (kind == 0xb0)
    {
        if (d1 == 64)
            setPedal (d2 >= 64);
        else if (d1 == 121)
            resetControllers();
        else if (d1 == 120 || d1 == 123)
            allNotesOff();
    }
}

void Engine::setMidiSettings (const MidiSettings& settings) noexcept
{
    const MidiSettings s = settings.sanitised();
    if (s == midi)
        return;
    midi = s;
    env.bendTarget = bendPosition * static_cast<float> (midi.bendRange);
    if (! midi.sustainPedal)
        setPedal (false);
}

void Engine::noteOn (int note, int velocity127) noexcept
{
    if (note == target.kicknote)
        startDuck();
    else
        playNote (note, velocity127);
}

void Engine::noteOff (int note) noexcept
{
    const bool held = std::find (notes, notes + noteCount, note) != notes + noteCount;
    if (note != target.kicknote)
        releaseNote (note);
    else if (held)
        releaseNote (note, false);
}

void Engine::playNote (int note, int velocity127) noexcept
{
    if (! isMidiNote (note))
        return;
    const int held = noteCount;
    int* const end = notes + noteCount;
    setBit (pedalHeld, note, false); // its key is down again
    if (int* const found = std::find (notes, end, note); found != end)
    {
        std::rotate (found, found + 1, end); // re-pressed: moves to the top
    }
    else
    {
        // Full: the oldest note that only the pedal holds gives way; with
        // sixteen keys down the new note sounds but is not stored.
        if (int* const sustained = std::find_if (notes, end, [this] (int n) { return isSet (pedalHeld, n); });
            noteCount == 16 && sustained != end)
        {
            setBit (pedalHeld, *sustained, false);
            std::copy (sustained + 1, end, sustained);
            --noteCount;
        }
        if (noteCount < 16)
            notes[noteCount++] = note;
    }
    env.targetPitch = static_cast<float> (note);

    if (held > 0 && (env.stage == EnvStage::attack || env.stage == EnvStage::decay))
        return; // legato: glide without a new attack

    velocity = static_cast<float> (velocity127) / 127.0f;
    if (env.level > 0.001f)
    {
        // Fade the sounding note out over 1.5 ms first (tick() then triggers).
        retriggerLeft = std::max (static_cast<int> (0.0015f * sampleRate), 1);
        retriggerStep = env.level / static_cast<float> (retriggerLeft);
        retriggerPending = true;
    }
    else
    {
        trigger();
    }
}

void Engine::releaseNote (int note, bool mayHold) noexcept
{
    if (! isMidiNote (note))
        return;
    int* const end = notes + noteCount;
    int* const found = std::find (notes, end, note);
    if (found != end && mayHold && pedalDown)
    {
        setBit (pedalHeld, note, true); // sounds on until the pedal comes up
        return;
    }
    if (found != end)
    {
        setBit (pedalHeld, note, false);
        std::copy (found + 1, end, found);
        --noteCount;
    }
    followStack();
}

void Engine::followStack() noexcept
{
    if (noteCount > 0)
    {
        env.targetPitch = static_cast<float> (notes[noteCount - 1]);
        return;
    }
    if (retriggerPending)
    {
        retriggerPending = false;
        retriggerLeft = 0;
    }
    env.release();
}

void Engine::setPedal (bool down) noexcept
{
    if (down)
    {
        pedalDown = midi.sustainPedal;
        return;
    }
    pedalDown = false;
    // The notes whose keys are up leave the stack in one go, and the mono
    // stack's rule then applies once: back to the newest still held, or the
    // release.
    int kept = 0;
    for (int i = 0; i < noteCount; ++i)
        if (! isSet (pedalHeld, notes[i]))
            notes[kept++] = notes[i];
    const bool released = kept < noteCount;
    noteCount = kept;
    pedalHeld[0] = pedalHeld[1] = pedalHeld[2] = pedalHeld[3] = 0;
    if (released)
        followStack();
}

void Engine::setBend (int value14) noexcept
{
    // Centre 8192; both ends reach the full range (down 8192 steps, up 8191).
    const int v = std::clamp (value14, 0, 16383) - 8192;
    bendPosition = static_cast<float> (v) / (v < 0 ? 8192.0f : 8191.0f);
    env.bendTarget = bendPosition * static_cast<float> (midi.bendRange);
}

void Engine::allNotesOff() noexcept
{
    noteCount = 0;
    pedalDown = false;
    pedalHeld[0] = pedalHeld[1] = pedalHeld[2] = pedalHeld[3] = 0;
    setBend (8192);
    retriggerPending = false;
    env.release();
}

void Engine::resetControllers() noexcept
{
    setBend (8192);
    setPedal (false);
}

void Engine::startDuck() noexcept
{
    duck.start (target.duck, sampleRate);
}
} // namespace bulta
