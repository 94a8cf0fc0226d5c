// Everything by which hosts and saved projects know BULTA, written out once.
// Hosts store these in projects, automation and preset files: a change to any
// of them makes BULTA another plug-in, or loses a parameter or program, for
// every project saved before. IdentityTest.cpp checks the built bundles
// against this table; change a value here only together with the plug-in,
// on purpose.
#pragma once

#include <array>

namespace bultahost::frozen
{
inline constexpr const char* kLv2Uri = "https://ruvalt.audio/plugins/bulta";

// The classes of the VST3 module's factory, in its order; class IDs as the 16
// bytes of the TUID in hex.
struct Vst3Class
{
    const char* category;
    const char* name;
    const char* classId;
};

inline constexpr std::array<Vst3Class, 3> kVst3Classes { {
    { "Audio Module Class", "BULTA", "ABCDEF019182FAEB52766C744B767278" },
    { "Component Controller Class", "BULTA", "ABCDEF011234ABCD52766C744B767278" },
    { "Plugin Compatibility Class", "BULTA", "ABCDEF01C0DEF00D52766C744B767278" },
} };

// The parameters in host order. vst3Id is the VST3 parameter ID hosts store
// automation under; step 0 means continuous.
struct Parameter
{
    const char* id;
    unsigned int vst3Id;
    const char* name; // UTF-8
    float min, max, step, def;
};

inline constexpr std::array<Parameter, 15> kParameters { {
    { "octave", 1125333424u, "Octave", -2, 0, 1, -1 },
    { "wave", 3642105u, "Wave", 0, 1, 0, 0 },
    { "flask", 97513459u, "Fläsk", 0, 1, 0, 0.15f },
    { "decay", 95459258u, "Decay", 0, 1, 0, 0.3f },
    { "material", 299066663u, "Material", 0, 1, 0, 0 },
    { "click", 94750088u, "Click", 0, 1, 0, 0.5f },
    { "snap", 3534794u, "Snap", 0, 1, 0, 0.35f },
    { "cutoff", 798419949u, "Cutoff", 0, 1, 0, 0.3f },
    { "qbite", 107381993u, "Q-Bite", 0, 1, 0, 0.2f },
    { "duck", 3094713u, "Duck", 0, 1, 0, 0.7f },
    { "kicknote", 1284724536u, "Kick Note", 0, 127, 1, 36 },
    { "stress", 1255494068u, "Stress", 0, 1, 0, 0 },
    { "tight", 110358814u, "Tight", 0, 1, 0, 0.5f },
    { "ducksrc", 2000395915u, "Duck på", 0, 1, 1, 1 },
    { "output", 1141971201u, "Output", -24, 6, 0.1f, 0 },
} };

// The factory programs in BULTA's order (UTF-8).
inline constexpr std::array<const char*, 8> kPrograms { "Träkällare 45", "Klibbig Studs", "Djuptryck 32", "Rökig Bubbla",
                                                        "Torr Puls", "Gummigolv", "Nattskift", "Rostig Drone" };

// A plain value as the host's 0..1 (both formats map ranges linearly).
inline double normalised (const Parameter& p, double plain)
{
    return (plain - p.min) / (p.max - p.min);
}
} // namespace bultahost::frozen
