#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <optional>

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
        integer,
        real,
        choice
    };

    // Range and default of one parameter in plain units. The audio thread uses
    // these to sanitise raw values without touching the parameter objects.
    struct Definition
    {
        const char* id;
        Kind kind;
        float min;
        float max;
        float def;

        // Clamps to the range; a non-finite value becomes the default.
        float sanitise (float v) const noexcept
        {
            if (! std::isfinite (v))
                return def;
            return v < min ? min : (v > max ? max : v);
        }
    };

    inline constexpr Definition kOctave { ids::octave, Kind::integer, -2.0f, 0.0f, -1.0f };
    inline constexpr Definition kWave { ids::wave, Kind::real, 0.0f, 1.0f, 0.0f };
    inline constexpr Definition kFlask { ids::flask, Kind::real, 0.0f, 1.0f, 0.15f };
    inline constexpr Definition kDecay { ids::decay, Kind::real, 0.0f, 1.0f, 0.3f };
    inline constexpr Definition kMaterial { ids::material, Kind::real, 0.0f, 1.0f, 0.0f };
    inline constexpr Definition kClick { ids::click, Kind::real, 0.0f, 1.0f, 0.5f };
    inline constexpr Definition kSnap { ids::snap, Kind::real, 0.0f, 1.0f, 0.35f };
    inline constexpr Definition kCutoff { ids::cutoff, Kind::real, 0.0f, 1.0f, 0.3f };
    inline constexpr Definition kQbite { ids::qbite, Kind::real, 0.0f, 1.0f, 0.2f };
    inline constexpr Definition kDuck { ids::duck, Kind::real, 0.0f, 1.0f, 0.7f };
    inline constexpr Definition kKicknote { ids::kicknote, Kind::integer, 0.0f, 127.0f, 36.0f };
    inline constexpr Definition kStress { ids::stress, Kind::real, 0.0f, 1.0f, 0.0f };
    inline constexpr Definition kTight { ids::tight, Kind::real, 0.0f, 1.0f, 0.5f };
    inline constexpr Definition kDucksrc { ids::ducksrc, Kind::choice, 0.0f, 1.0f, 1.0f };
    inline constexpr Definition kOutput { ids::output, Kind::real, -24.0f, 6.0f, 0.0f };

    // Layout order: the order in which hosts list the parameters.
    inline constexpr std::array<const Definition*, 15> kLayoutOrder {
        &kOctave, &kWave, &kFlask, &kDecay, &kMaterial, &kClick, &kSnap, &kCutoff,
        &kQbite, &kDuck, &kKicknote, &kStress, &kTight, &kDucksrc, &kOutput
    };

    // Material names, index 0..3 at the positions 0, 1/3, 2/3 and 1 (UTF-8).
    inline constexpr std::array<const char*, 4> kMaterialNames { "Trä", "Vinyl", "Relä", "Luft" };
    // The same materials in English, accepted when a name is typed.
    inline constexpr std::array<const char*, 4> kMaterialNamesEnglish { "Wood", "Vinyl", "Relay", "Air" };

    // The two entries of ducksrc (UTF-8), in index order.
    inline constexpr std::array<const char*, 2> kDuckSourceNames { "DUCK: KICK-NOT / SIDECHAIN",
                                                                   "DUCK: VARJE TAKTSLAG + KICK" };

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

    juce::String outputText (float value);
    std::optional<float> numberFromText (const juce::String& text); // "-3.5", "-3.5 dB"

    std::optional<float> choiceFromText (const juce::String& text); // entry text, or its index

    // Reads a leading decimal number ("-3.5e2") and returns it with the rest of
    // the text; nothing if the text does not start with a finite number.
    std::optional<std::pair<double, juce::String>> leadingNumber (const juce::String& text);

    juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
} // namespace params

// Pointers to the parameters' atomic plain values, fetched once from the
// parameter state and valid for its whole life.
struct RawParameters
{
    std::atomic<float>* octave = nullptr;
    std::atomic<float>* wave = nullptr;
    std::atomic<float>* flask = nullptr;
    std::atomic<float>* decay = nullptr;
    std::atomic<float>* material = nullptr;
    std::atomic<float>* click = nullptr;
    std::atomic<float>* snap = nullptr;
    std::atomic<float>* cutoff = nullptr;
    std::atomic<float>* qbite = nullptr;
    std::atomic<float>* duck = nullptr;
    std::atomic<float>* kicknote = nullptr;
    std::atomic<float>* stress = nullptr;
    std::atomic<float>* output = nullptr;
    std::atomic<float>* tight = nullptr;
    std::atomic<float>* ducksrc = nullptr;

    static RawParameters fetch (juce::AudioProcessorValueTreeState& state);
};
} // namespace bulta
