#pragma once

#include "engine/Maths.h"

#include <iterator>

namespace bulta
{
// Plain parameter values, as block processing reads them.
struct Params
{
    int octave = -1;     // -2 .. 0
    float wave = 0.0f;   // 0 sine .. 1 triangle
    float flask = 0.15f; // meat
    float decay = 0.3f;
    float material = 0.0f; // 0, 1/3, 2/3, 1: the four click materials
    float click = 0.5f;
    float snap = 0.35f;
    float cutoff = 0.3f;
    float qbite = 0.2f;
    float duck = 0.7f;
    int kicknote = 36; // MIDI note 0 .. 127
    float stress = 0.0f;
    float output = 0.0f; // dB, -24 .. +6
    float tight = 0.5f;
};
// The fields current follows smoothly, 5 ms toward target; the two
// integer fields jump. A new field belongs in one of the two lists.
inline constexpr float Params::*kSmoothedFields[] { &Params::wave, &Params::flask, &Params::decay, &Params::material,
                                                    &Params::click, &Params::snap, &Params::cutoff, &Params::qbite,
                                                    &Params::duck, &Params::stress, &Params::output, &Params::tight };
inline constexpr int Params::*kSteppedFields[] { &Params::octave, &Params::kicknote };
static_assert (sizeof (Params) == (std::size (kSmoothedFields) + std::size (kSteppedFields)) * sizeof (float),
               "every field in one list, and compared bytewise: no padding");

// The decay curve: time in seconds to fall by 60 dB for the decay
// parameter's value 0 .. 1, 40 ms .. 4 s, times scale (tight shortens it);
// for one value or lanes side by side (always inlined, as every function
// that takes lanes: engine/Lanes.h).
template <class Maths = ExactMaths, class V = float>
[[gnu::always_inline]] inline V decaySeconds (V value, V scale = V {} + 1.0f) noexcept
{
    return scale * 0.04f * powBaseOf<Maths> (100.0f, 6.64385619f, value);
}
} // namespace bulta
