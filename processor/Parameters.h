#pragma once

#include "engine/Engine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <optional>
#include <string_view>

namespace bulta
{
// Parameter IDs. They are stored in hosts' automation and in saved states,
// so they never change.
namespace ids
{
    inline constexpr const char* octave = "octave";
    inline constexpr const char* wave = "wave";
    inline constexpr const char* flask = "flask";
    inline constexpr const char* decay = "decay";
    inline constexpr const char* material = "material";
    inline constexpr const char* click = "click";
    inline constexpr const char* snap = "snap";
    inline constexpr const char* cutoff = "cutoff";
    inline constexpr const char* qbite = "qbite";
    inline constexpr const char* duck = "duck";
    inline constexpr const char* kicknote = "kicknote";
    inline constexpr const char* stress = "stress";
    inline constexpr const char* tight = "tight";
    inline constexpr const char* ducksrc = "ducksrc";
    inline constexpr const char* output = "output";
} // namespace ids

namespace params
{
    enum class Kind
    {
        integer, // juce::AudioParameterInt, steps of 1
        real,    // juce::AudioParameterFloat
        choice   // juce::AudioParameterChoice, entries 0 .. max
    };

    // Value texts and their inverses. Each parser returns the plain value, or
    // nothing when the text cannot be read (the caller then keeps the current
    // value). Parsers accept what the matching text function writes, and a
    // bare number as described beside each.
    juce::String percentText (float value);
    std::optional<float> percentFromText (const juce::String& text); // "50 %", "50%" or "50" -> 0.5

    juce::String decayText (float value);
    std::optional<float> decayFromText (const juce::String& text); // "159 ms", "1.00 s"; bare: plain 0..1

    juce::String materialText (float value);
    std::optional<float> materialFromText (const juce::String& text); // Swedish or English name; bare: plain

    juce::String noteText (int note);
    std::optional<float> noteFromText (const juce::String& text); // "C1", "C#-2", "Db3"; bare: note number

    std::optional<float> numberFromText (const juce::String& text); // "-3.5", "-3.5 dB"

    std::optional<float> choiceFromText (const juce::String& text); // entry text, or its index

    // Reads a leading decimal number ("-3.5e2") and returns it with the rest of
    // the text; nothing if the text does not start with a finite number.
    std::optional<std::pair<double, juce::String>> leadingNumber (const juce::String& text);

    using TextFunction = juce::String (*) (float plain);
    using Parser = std::optional<float> (*) (const juce::String&);

    // Material names, index 0..3 at the positions 0, 1/3, 2/3 and 1 (UTF-8).
    // Their English forms are in the word list (sprak/Ordlista.h).
    inline constexpr std::array<const char*, 4> kMaterialNames { "Trä", "Vinyl", "Relä", "Luft" };

    // The two entries of ducksrc (UTF-8), in index order.
    inline constexpr std::array<const char*, 2> kDuckSourceNames { "DUCK: KICK-NOT / SIDECHAIN",
                                                                   "DUCK: VARJE TAKTSLAG + KICK" };

    // Everything one parameter is: the host's view of it, its value text and
    // parser, and where block processing puts its value in Engine::Params.
    // The audio thread uses min, max and def to sanitise raw values without
    // touching the parameter objects.
    struct Definition
    {
        const char* id;   // stored in hosts' automation and saved states: never changes
        const char* name; // as hosts list it (UTF-8)
        Kind kind;
        float min;
        float max;
        float interval; // real: step of the range, 0 for continuous
        float def;
        TextFunction text;                      // value text; nullptr: the JUCE type's own
        Parser parse;                           // typed text; a choice reads its entries (choiceFromText)
        const char* label = "";                 // unit beside the value
        const char* const* choices = nullptr;   // choice: max + 1 entry texts (UTF-8)
        float Engine::Params::*real = nullptr;  // plain value into this field, or
        int Engine::Params::*integer = nullptr; // rounded into this one (halves to even)

        // Clamps to the range; a non-finite value becomes the default.
        float sanitise (float v) const noexcept
        {
            if (! std::isfinite (v))
                return def;
            return v < min ? min : (v > max ? max : v);
        }
    };

    // The parameters in host order (a row's position is its parameter index).
    // Adding one: a row here, a field in Engine::Params for the voice to
    // read, a control on the panel.
    inline constexpr auto kParameters = std::to_array<Definition> ({
        // id, name, kind, min, max, interval, default, value text, parser, label, choices, Params field
        { ids::octave, "Octave", Kind::integer, -2, 0, 1, -1, nullptr, numberFromText, "", nullptr, nullptr, &Engine::Params::octave },
        { ids::wave, "Wave", Kind::real, 0, 1, 0, 0.0f, percentText, percentFromText, "", nullptr, &Engine::Params::wave },
        { ids::flask, "Fläsk", Kind::real, 0, 1, 0, 0.15f, percentText, percentFromText, "", nullptr, &Engine::Params::flask },
        { ids::decay, "Decay", Kind::real, 0, 1, 0, 0.3f, decayText, decayFromText, "", nullptr, &Engine::Params::decay },
        { ids::material, "Material", Kind::real, 0, 1, 0, 0.0f, materialText, materialFromText, "", nullptr, &Engine::Params::material },
        { ids::click, "Click", Kind::real, 0, 1, 0, 0.5f, percentText, percentFromText, "", nullptr, &Engine::Params::click },
        { ids::snap, "Snap", Kind::real, 0, 1, 0, 0.35f, percentText, percentFromText, "", nullptr, &Engine::Params::snap },
        { ids::cutoff, "Cutoff", Kind::real, 0, 1, 0, 0.3f, percentText, percentFromText, "", nullptr, &Engine::Params::cutoff },
        { ids::qbite, "Q-Bite", Kind::real, 0, 1, 0, 0.2f, percentText, percentFromText, "", nullptr, &Engine::Params::qbite },
        { ids::duck, "Duck", Kind::real, 0, 1, 0, 0.7f, percentText, percentFromText, "", nullptr, &Engine::Params::duck },
        { ids::kicknote, "Kick Note", Kind::integer, 0, 127, 1, 36, [] (float v) { return noteText ((int) v); }, noteFromText, "", nullptr, nullptr, &Engine::Params::kicknote },
        { ids::stress, "Stress", Kind::real, 0, 1, 0, 0.0f, percentText, percentFromText, "", nullptr, &Engine::Params::stress },
        { ids::tight, "Tight", Kind::real, 0, 1, 0, 0.5f, percentText, percentFromText, "", nullptr, &Engine::Params::tight },
        // Not a voice parameter: block processing reads it for the beat clock.
        { ids::ducksrc, "Duck på", Kind::choice, 0, 1, 1, 1, nullptr, choiceFromText, "", kDuckSourceNames.data() },
        { ids::output, "Output", Kind::real, -24, 6, 0.1f, 0.0f, nullptr, numberFromText, "dB", nullptr, &Engine::Params::output },
    });

    // Position of a parameter in kParameters (its host index); the table's
    // size for an unknown id.
    constexpr std::size_t indexOf (std::string_view id) noexcept
    {
        for (std::size_t i = 0; i < kParameters.size(); ++i)
            if (id == kParameters[i].id)
                return i;
        return kParameters.size();
    }

    juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
} // namespace params

// Pointers to the parameters' atomic plain values, in the order of
// kParameters, fetched once from the parameter state and valid for its whole
// life.
struct RawParameters
{
    std::array<std::atomic<float>*, params::kParameters.size()> values {};

    static RawParameters fetch (juce::AudioProcessorValueTreeState& state);
};
} // namespace bulta
