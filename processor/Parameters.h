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
        float interval = 0; // real: step of the range, 0 for continuous
        float def;
        TextFunction text = nullptr;            // value text; nullptr: the JUCE type's own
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
    // Each row names its members; one left out keeps Definition's default.
    //
    // Adding a continuous parameter takes: its ID in ids; its row here, with
    // .real naming its field; that float field in Engine::Params and in
    // Engine::kSmoothed (a whole-number parameter: .integer, an int field and
    // Engine::kStepped); the DSP that reads the field; its control on the
    // panel. The checks below the table stop the build while the rows and
    // Engine's lists disagree.
    inline constexpr auto kParameters = std::to_array<Definition> ({
        { .id = ids::octave, .name = "Octave", .kind = Kind::integer, .min = -2, .max = 0, .interval = 1, .def = -1, .parse = numberFromText, .integer = &Engine::Params::octave },
        { .id = ids::wave, .name = "Wave", .kind = Kind::real, .min = 0, .max = 1, .def = 0.0f, .text = percentText, .parse = percentFromText, .real = &Engine::Params::wave },
        { .id = ids::flask, .name = "Fläsk", .kind = Kind::real, .min = 0, .max = 1, .def = 0.15f, .text = percentText, .parse = percentFromText, .real = &Engine::Params::flask },
        { .id = ids::decay, .name = "Decay", .kind = Kind::real, .min = 0, .max = 1, .def = 0.3f, .text = decayText, .parse = decayFromText, .real = &Engine::Params::decay },
        { .id = ids::material, .name = "Material", .kind = Kind::real, .min = 0, .max = 1, .def = 0.0f, .text = materialText, .parse = materialFromText, .real = &Engine::Params::material },
        { .id = ids::click, .name = "Click", .kind = Kind::real, .min = 0, .max = 1, .def = 0.5f, .text = percentText, .parse = percentFromText, .real = &Engine::Params::click },
        { .id = ids::snap, .name = "Snap", .kind = Kind::real, .min = 0, .max = 1, .def = 0.35f, .text = percentText, .parse = percentFromText, .real = &Engine::Params::snap },
        { .id = ids::cutoff, .name = "Cutoff", .kind = Kind::real, .min = 0, .max = 1, .def = 0.3f, .text = percentText, .parse = percentFromText, .real = &Engine::Params::cutoff },
        { .id = ids::qbite, .name = "Q-Bite", .kind = Kind::real, .min = 0, .max = 1, .def = 0.2f, .text = percentText, .parse = percentFromText, .real = &Engine::Params::qbite },
        { .id = ids::duck, .name = "Duck", .kind = Kind::real, .min = 0, .max = 1, .def = 0.7f, .text = percentText, .parse = percentFromText, .real = &Engine::Params::duck },
        { .id = ids::kicknote, .name = "Kick Note", .kind = Kind::integer, .min = 0, .max = 127, .interval = 1, .def = 36, .text = [] (float v) { return noteText ((int) v); }, .parse = noteFromText, .integer = &Engine::Params::kicknote },
        { .id = ids::stress, .name = "Stress", .kind = Kind::real, .min = 0, .max = 1, .def = 0.0f, .text = percentText, .parse = percentFromText, .real = &Engine::Params::stress },
        { .id = ids::tight, .name = "Tight", .kind = Kind::real, .min = 0, .max = 1, .def = 0.5f, .text = percentText, .parse = percentFromText, .real = &Engine::Params::tight },
        // Not a voice parameter: block processing reads it for the beat clock.
        { .id = ids::ducksrc, .name = "Duck på", .kind = Kind::choice, .min = 0, .max = 1, .interval = 1, .def = 1, .parse = choiceFromText, .choices = kDuckSourceNames.data() },
        { .id = ids::output, .name = "Output", .kind = Kind::real, .min = -24, .max = 6, .interval = 0.1f, .def = 0.0f, .parse = numberFromText, .label = "dB", .real = &Engine::Params::output },
    });

    // Rows whose real field is this one.
    constexpr int rowsFeeding (float Engine::Params::*field) noexcept
    {
        int rows = 0;
        for (const auto& row : kParameters)
            rows += row.real == field ? 1 : 0;
        return rows;
    }

    // Rows whose integer field is this one.
    constexpr int rowsFeeding (int Engine::Params::*field) noexcept
    {
        int rows = 0;
        for (const auto& row : kParameters)
            rows += row.integer == field ? 1 : 0;
        return rows;
    }

    // How often a field appears in one of Engine's lists.
    template <class Field, class List>
    constexpr int timesListed (Field field, const List& list) noexcept
    {
        int times = 0;
        for (const auto listed : list)
            times += listed == field ? 1 : 0;
        return times;
    }

    // Every entry of Engine::kSmoothed and Engine::kStepped is fed by exactly
    // one row.
    constexpr bool eachListedFieldHasOneRow() noexcept
    {
        for (const auto field : Engine::kSmoothed)
            if (rowsFeeding (field) != 1)
                return false;
        for (const auto field : Engine::kStepped)
            if (rowsFeeding (field) != 1)
                return false;
        return true;
    }

    // A row feeds at most one field: its real field listed once in
    // Engine::kSmoothed, or its integer field listed once in Engine::kStepped.
    constexpr bool eachRowFeedsAListedField() noexcept
    {
        for (const auto& row : kParameters)
        {
            if (row.real != nullptr && (row.integer != nullptr || timesListed (row.real, Engine::kSmoothed) != 1))
                return false;
            if (row.integer != nullptr && timesListed (row.integer, Engine::kStepped) != 1)
                return false;
        }
        return true;
    }

    // With these two, no field is listed twice (a listed field has one row,
    // whose field is listed once); Engine.h checks that the two lists fill
    // Engine::Params, so they hold all its fields, and every field of
    // Engine::Params is fed by exactly one row.
    static_assert (eachListedFieldHasOneRow(),
                   "each field in Engine::kSmoothed or Engine::kStepped needs exactly one row in kParameters");
    static_assert (eachRowFeedsAListedField(),
                   "a row's .real must be listed once in Engine::kSmoothed, its .integer once in "
                   "Engine::kStepped, and a row sets at most one of the two");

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
