#pragma once

#include "processor/Parameters.h"

#include <array>

namespace bulta
{
// One factory program: plain values for the twelve parameters that programs set.
struct Preset
{
    const char* name; // UTF-8
    float values[12];
};

// The parameters a program sets, in the order of Preset::values. kicknote,
// tight and ducksrc belong to the user's setup and are never part of a program.
inline constexpr std::array<const char*, 12> kPresetParameterIds {
    ids::octave, ids::wave, ids::flask, ids::decay, ids::material, ids::click,
    ids::snap, ids::cutoff, ids::qbite, ids::duck, ids::stress, ids::output
};

// Program 0 equals the parameters' defaults.
inline constexpr std::array<Preset, 8> kPresets { {
    { "Träkällare 45", { -1, 0.00f, 0.15f, 0.30f, 0.00f, 0.50f, 0.35f, 0.30f, 0.20f, 0.70f, 0.00f, 0 } },
    { "Klibbig Studs", { -1, 0.10f, 0.35f, 0.18f, 0.10f, 0.45f, 0.70f, 0.45f, 0.70f, 0.60f, 0.15f, 0 } },
    { "Djuptryck 32", { -2, 0.00f, 0.05f, 0.55f, 1.00f, 0.25f, 0.10f, 0.20f, 0.05f, 0.85f, 0.00f, 0 } },
    { "Rökig Bubbla", { -1, 0.20f, 0.25f, 0.12f, 0.20f, 0.35f, 0.55f, 0.55f, 0.85f, 0.75f, 0.10f, 0 } },
    { "Torr Puls", { -1, 0.00f, 0.30f, 0.08f, 0.66f, 0.60f, 0.25f, 0.35f, 0.30f, 0.50f, 0.20f, 0 } },
    { "Gummigolv", { -1, 0.30f, 0.40f, 0.25f, 0.05f, 0.40f, 0.85f, 0.40f, 0.50f, 0.65f, 0.25f, 0 } },
    { "Nattskift", { -2, 0.50f, 0.50f, 0.40f, 0.40f, 0.30f, 0.45f, 0.30f, 0.40f, 0.70f, 0.40f, 0 } },
    { "Rostig Drone", { -1, 0.60f, 0.65f, 0.90f, 0.75f, 0.20f, 0.20f, 0.25f, 0.60f, 0.40f, 0.55f, -2 } },
} };

// The processor starts on program 0 without applying it: its values must be
// the parameters' defaults.
constexpr bool programZeroIsTheDefaults() noexcept
{
    for (std::size_t i = 0; i < kPresetParameterIds.size(); ++i)
    {
        const auto& definition = params::kParameters[params::indexOf (kPresetParameterIds[i])];
        const float value = kPresets[0].values[i];
        if (value < definition.def || value > definition.def)
            return false;
    }
    return true;
}
static_assert (programZeroIsTheDefaults(), "program 0 must equal the parameters' defaults");
} // namespace bulta
