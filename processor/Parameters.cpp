#include "processor/Parameters.h"

#include <cmath>

namespace bulta::params
{
namespace
{
    using Parser = std::optional<float> (*) (const juce::String&);

    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // The JUCE parameter types extended in two ways. Typed text is read by the
    // parameter's own parser, and text that cannot be read keeps the current
    // value instead of jumping to whatever the leading digits say. A value
    // that is not valid for the parameter (a non-finite float, an integer
    // outside the range, as a misbehaving host can send) is replaced at once
    // by the last valid value, so it never reaches the audio thread or a
    // saved state.
    class FloatParameter final : public juce::AudioParameterFloat
    {
        using Base = juce::AudioParameterFloat;

    public:
        FloatParameter (const Definition& s, const juce::String& displayName, float interval, Parser p,
                        juce::AudioParameterFloatAttributes attributes = {})
            : juce::AudioParameterFloat (juce::ParameterID { s.id, 1 }, displayName,
                                         juce::NormalisableRange<float> (s.min, s.max, interval, 1.0f),
                                         s.def, std::move (attributes)),
              parse (p), lastValid (s.def)
        {
        }

    private:
        float getValueForText (const juce::String& text) const override
        {
            const auto v = parse (text);
            return convertTo0to1 (v ? *v : get());
        }

        void valueChanged (float newValue) override
        {
            if (std::isfinite (newValue))
                lastValid = newValue;
            else
                Base::operator= (lastValid);
        }

        Parser parse;
        float lastValid;
    };

    class IntParameter final : public juce::AudioParameterInt
    {
        using Base = juce::AudioParameterInt;

    public:
        IntParameter (const Definition& s, const juce::String& displayName, Parser p,
                      juce::AudioParameterIntAttributes attributes = {})
            : juce::AudioParameterInt (juce::ParameterID { s.id, 1 }, displayName, (int) s.min, (int) s.max,
                                       (int) s.def, std::move (attributes)),
              parse (p), lastValid ((int) s.def)
        {
        }

    private:
        float getValueForText (const juce::String& text) const override
        {
            const auto v = parse (text);
            return convertTo0to1 (v ? std::round (*v) : (float) get());
        }

        void valueChanged (int newValue) override
        {
            const auto& r = getNormalisableRange();
            if (newValue >= (int) r.start && newValue <= (int) r.end)
                lastValid = newValue;
            else
                Base::operator= (lastValid);
        }

        Parser parse;
        int lastValid;
    };

    class ChoiceParameter final : public juce::AudioParameterChoice
    {
        using Base = juce::AudioParameterChoice;

    public:
        ChoiceParameter (const Definition& s, const juce::String& displayName, const juce::StringArray& choiceTexts)
            : juce::AudioParameterChoice (juce::ParameterID { s.id, 1 }, displayName, choiceTexts, (int) s.def),
              lastValid ((int) s.def)
        {
        }

    private:
        float getValueForText (const juce::String& text) const override
        {
            const auto v = choiceFromText (text);
            return convertTo0to1 (v ? *v : (float) getIndex());
        }

        void valueChanged (int newIndex) override
        {
            if (newIndex >= 0 && newIndex < choices.size())
                lastValid = newIndex;
            else
                Base::operator= (lastValid);
        }

        int lastValid;
    };

    std::unique_ptr<juce::RangedAudioParameter> percentParameter (const Definition& s, const char* name)
    {
        return std::make_unique<FloatParameter> (
            s, utf8 (name), 0.0f, percentFromText,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                [] (float v, int) { return percentText (v); }));
    }

    // Matches a name case-insensitively after trimming.
    int indexOfName (const juce::String& text, const char* const* names, size_t count)
    {
        const auto t = text.trim();
        for (size_t i = 0; i < count; ++i)
            if (t.equalsIgnoreCase (utf8 (names[i])))
                return (int) i;
        return -1;
    }

    std::optional<float> bareNumber (const juce::String& text)
    {
        if (auto n = leadingNumber (text); n && n->second.trim().isEmpty())
            return (float) n->first;
        return std::nullopt;
    }

    std::optional<float> finiteFloat (double v)
    {
        const auto f = (float) v;
        return std::isfinite (f) ? std::optional<float> (f) : std::nullopt;
    }
} // namespace

std::optional<std::pair<double, juce::String>> leadingNumber (const juce::String& text)
{
    const auto t = text.trim().toStdString();
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    const auto digitsStart = i;
    while (i < t.size() && std::isdigit ((unsigned char) t[i]))
        ++i;
    auto digits = i - digitsStart;
    if (i < t.size() && t[i] == '.')
    {
        ++i;
        const auto fractionStart = i;
        while (i < t.size() && std::isdigit ((unsigned char) t[i]))
            ++i;
        digits += i - fractionStart;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E'))
    {
        auto j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-'))
            ++j;
        if (j < t.size() && std::isdigit ((unsigned char) t[j]))
        {
            while (j < t.size() && std::isdigit ((unsigned char) t[j]))
                ++j;
            i = j;
        }
    }
    // JUCE reads numbers independently of the process locale.
    const auto value = juce::String (t.substr (0, i)).getDoubleValue();
    if (! std::isfinite (value))
        return std::nullopt;
    return std::make_pair (value, juce::String::fromUTF8 (t.c_str() + i));
}

juce::String percentText (float value)
{
    return juce::String (juce::roundToInt (value * 100.0f)) + " %";
}

std::optional<float> percentFromText (const juce::String& text)
{
    const auto n = leadingNumber (text);
    if (! n)
        return std::nullopt;
    const auto unit = n->second.trim();
    if (unit.isNotEmpty() && unit != "%")
        return std::nullopt;
    return finiteFloat (n->first / 100.0);
}

juce::String decayText (float value)
{
    const auto t = 0.04f * std::pow (100.0f, value);
    if (t < 1.0f)
        return juce::String (juce::roundToInt (t * 1000.0f)) + " ms";
    return juce::String (t, 2) + " s";
}

std::optional<float> decayFromText (const juce::String& text)
{
    const auto n = leadingNumber (text);
    if (! n)
        return std::nullopt;
    const auto unit = n->second.trim().toLowerCase();
    if (unit.isEmpty())
        return finiteFloat (n->first);

    double seconds;
    if (unit == "ms")
        // Times are shown in ms only below one second; "1000 ms" is the band
        // just under it, so it reads back as its middle, not as 1 s.
        seconds = std::min (n->first / 1000.0, 0.99975);
    else if (unit == "s")
        seconds = n->first;
    else
        return std::nullopt;

    if (seconds <= 0.0)
        return 0.0f;
    // Inverse of t = 0.04 * 100^v.
    return finiteFloat (std::log (seconds / 0.04) / std::log (100.0));
}

juce::String materialText (float value)
{
    const auto index = juce::jlimit (0, 3, juce::roundToInt (value * 3.0f));
    return utf8 (kMaterialNames[(size_t) index]);
}

std::optional<float> materialFromText (const juce::String& text)
{
    auto index = indexOfName (text, kMaterialNames.data(), kMaterialNames.size());
    if (index < 0)
        index = indexOfName (text, kMaterialNamesEnglish.data(), kMaterialNamesEnglish.size());
    if (index >= 0)
        return (float) index / 3.0f;
    return bareNumber (text);
}

juce::String noteText (int note)
{
    return juce::MidiMessage::getMidiNoteName (note, true, true, 3);
}

std::optional<float> noteFromText (const juce::String& text)
{
    if (auto n = bareNumber (text))
        return n;

    const auto t = text.trim().toUpperCase();
    static constexpr int semitones[] = { 9, 11, 0, 2, 4, 5, 7 }; // A..G
    if (t.isEmpty() || t[0] < 'A' || t[0] > 'G')
        return std::nullopt;

    auto note = semitones[t[0] - 'A'];
    auto rest = t.substring (1);
    if (rest.startsWithChar ('#'))
    {
        ++note;
        rest = rest.substring (1);
    }
    else if (rest.startsWithChar ('B'))
    {
        --note;
        rest = rest.substring (1);
    }

    const auto octave = leadingNumber (rest);
    if (! octave || octave->second.trim().isNotEmpty() || ! juce::exactlyEqual (octave->first, std::floor (octave->first))
        || std::abs (octave->first) > 100.0)
        return std::nullopt;
    // Middle C (60) is C3.
    return (float) (note + 12 * ((int) octave->first + 2));
}

juce::String outputText (float value)
{
    return juce::String (value, 1);
}

std::optional<float> numberFromText (const juce::String& text)
{
    const auto n = leadingNumber (text);
    if (! n)
        return std::nullopt;
    const auto unit = n->second.trim();
    if (unit.isNotEmpty() && ! unit.equalsIgnoreCase ("dB"))
        return std::nullopt;
    return finiteFloat (n->first);
}

std::optional<float> choiceFromText (const juce::String& text)
{
    const auto t = text.trim();
    for (size_t i = 0; i < kDuckSourceNames.size(); ++i)
        if (t == utf8 (kDuckSourceNames[i]))
            return (float) i;
    if (auto n = bareNumber (text); n && (juce::exactlyEqual (*n, 0.0f) || juce::exactlyEqual (*n, 1.0f)))
        return n;
    return std::nullopt;
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> list;
    list.reserve (kLayoutOrder.size());

    list.push_back (std::make_unique<IntParameter> (kOctave, "Octave", numberFromText));
    list.push_back (percentParameter (kWave, "Wave"));
    list.push_back (percentParameter (kFlask, "Fläsk"));
    list.push_back (std::make_unique<FloatParameter> (
        kDecay, "Decay", 0.0f, decayFromText,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction ([] (float v, int) { return decayText (v); })));
    list.push_back (std::make_unique<FloatParameter> (
        kMaterial, "Material", 0.0f, materialFromText,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction ([] (float v, int) { return materialText (v); })));
    list.push_back (percentParameter (kClick, "Click"));
    list.push_back (percentParameter (kSnap, "Snap"));
    list.push_back (percentParameter (kCutoff, "Cutoff"));
    list.push_back (percentParameter (kQbite, "Q-Bite"));
    list.push_back (percentParameter (kDuck, "Duck"));
    list.push_back (std::make_unique<IntParameter> (
        kKicknote, "Kick Note", noteFromText,
        juce::AudioParameterIntAttributes().withStringFromValueFunction ([] (int v, int) { return noteText (v); })));
    list.push_back (percentParameter (kStress, "Stress"));
    list.push_back (percentParameter (kTight, "Tight"));
    list.push_back (std::make_unique<ChoiceParameter> (
        kDucksrc, utf8 ("Duck på"), juce::StringArray { utf8 (kDuckSourceNames[0]), utf8 (kDuckSourceNames[1]) }));
    list.push_back (std::make_unique<FloatParameter> (kOutput, "Output", 0.1f, numberFromText,
                                                      juce::AudioParameterFloatAttributes().withLabel ("dB")));

    return { std::make_move_iterator (list.begin()), std::make_move_iterator (list.end()) };
}
} // namespace bulta::params

namespace bulta
{
RawParameters RawParameters::fetch (juce::AudioProcessorValueTreeState& state)
{
    RawParameters r;
    r.octave = state.getRawParameterValue (ids::octave);
    r.wave = state.getRawParameterValue (ids::wave);
    r.flask = state.getRawParameterValue (ids::flask);
    r.decay = state.getRawParameterValue (ids::decay);
    r.material = state.getRawParameterValue (ids::material);
    r.click = state.getRawParameterValue (ids::click);
    r.snap = state.getRawParameterValue (ids::snap);
    r.cutoff = state.getRawParameterValue (ids::cutoff);
    r.qbite = state.getRawParameterValue (ids::qbite);
    r.duck = state.getRawParameterValue (ids::duck);
    r.kicknote = state.getRawParameterValue (ids::kicknote);
    r.stress = state.getRawParameterValue (ids::stress);
    r.output = state.getRawParameterValue (ids::output);
    r.tight = state.getRawParameterValue (ids::tight);
    r.ducksrc = state.getRawParameterValue (ids::ducksrc);
    return r;
}
} // namespace bulta
