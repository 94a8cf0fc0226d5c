#pragma once

namespace bulta
{
// What moves once per sample whatever the sound: the amplitude envelope (a
// 0.7 ms linear attack from the present level, an exponential decay while
// the note is held, with no sustain, and an exponential release), the filter
// envelope, and the pitch: a 6 ms glide to the newest held note, the pitch
// bend with 0.5 ms smoothing, and the downward snap sweep of each note start.
// Nothing here depends on the oscillator or the filters, so the fast path
// steps it ahead for a piece of samples.
struct Envelopes
{
    enum class Stage
    {
        idle,
        attack,
        decay,
        release
    };

    // The rate-bound factors of the glide and the bend.
    void prepare (float sampleRate) noexcept;
    // A note start: the attack begins from the present level; the pitch and
    // the bend jump to their targets (gliding applies only within a legato
    // phrase); the sweep, snapT deep (0 .. 1, snap tamed by tight), and the
    // filter envelope, decayE long (0 .. 1), start at 1.
    void start (float snapT, float velocity, float decayE, float sampleRate) noexcept;
    // Silence: idle, level 0, no sweep, filter envelope closed.
    void reset() noexcept
    {
        sweep = 0.0f;
        filter = 0.0f;
        stage = Stage::idle;
        level = 0.0f;
    }
    // The release of a sounding note.
    void release() noexcept
    {
        if (stage != Stage::idle)
            stage = Stage::release;
    }

    // One sample, with the decay and release factors in force.
    [[gnu::always_inline]] void step (float decayCoef, float releaseCoef) noexcept
    {
        switch (stage)
        {
            case Stage::attack:
                level += attackStep;
                if (level >= 1.0f)
                {
                    level = 1.0f;
                    stage = Stage::decay;
                }
                break;
            case Stage::decay:
                level *= decayCoef;
                break;
            case Stage::release:
                level *= releaseCoef;
                if (level < 0.00001f)
                {
                    stage = Stage::idle;
                    level = 0.0f;
                }
                break;
            case Stage::idle:
                break;
        }

        pitch = targetPitch + (pitch - targetPitch) * glideCoef;
        bend = bendTarget + (bend - bendTarget) * bendCoef;
        sweep *= sweepCoef;
        filter *= filterCoef;
    }

    // The note number played, bent, without the sweep.
    float note (int octave) const noexcept { return 12.0f * static_cast<float> (octave) + pitch + bend; }
    // The sweep in semitones.
    float sweepSemitones() const noexcept { return sweep * sweepDepth; }

    // Amplitude envelope.
    Stage stage = Stage::idle;
    float level = 0.0f;
    float attackStep = 0.0f; // per sample
    // Pitch, as MIDI note numbers: pitch glides toward targetPitch.
    float targetPitch = 36.0f;
    float pitch = 36.0f;
    float glideCoef = 0.0f; // 6 ms
    // Pitch bend in semitones: bend follows bendTarget (it does not wait
    // for the glide) and adds to the pitch played.
    float bendTarget = 0.0f;
    float bend = 0.0f;
    float bendCoef = 0.0f; // 0.5 ms
    // Snap sweep: sweepDepth semitones times sweep (1 at note start, falling).
    float sweepDepth = 0.0f;
    float sweep = 0.0f;
    float sweepCoef = 0.0f;
    // Filter envelope: 1 at note start, falling; opens the tone filter.
    float filter = 0.0f;
    float filterCoef = 0.0f;
};
} // namespace bulta
