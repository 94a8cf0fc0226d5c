/*
 * Builds the JUCE parameter objects from the rows of kParameters and converts between their plain
 * values and text. createLayout passes the rows in table order to makeParameter, which picks the
 * JUCE type and attaches the row's text function and parser. The parsers all rest on
 * leadingNumber, which splits text into a number and a remainder, and each then decides which
 * remainder it accepts as a unit. Text that cannot be read gives an empty optional.
 * RawParameters::fetch later looks the same rows up in the finished state, so its pointers share
 * their order.
 */
#include "processor/Parameters.h"

#include "processor/GuardedParameter.h"

#include "sprak/Ordlista.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

namespace bulta::params
{
namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const Definition& d)
    {
        const juce::ParameterID id { d.id, 1 };
        const auto name = utf8 (d.name);
        // The text lambdas below capture this function pointer by value, so they hold no reference
        // to the row.
        const auto text = d.text;
        switch (d.kind)
        {
            case Kind::real:
            {
                auto attributes = juce::AudioParameterFloatAttributes().withLabel (d.label);
                // Without a text function, as for output, JUCE's own number formatting stays in
                // place.
                if (text != nullptr)
                    attributes = attributes.withStringFromValueFunction ([text] (float v, int) { return text (v); });
                return std::make_unique<Guarded<juce::AudioParameterFloat, float>> (
                    d.parse, d.def, id, name, juce::NormalisableRange<float> (d.min, d.max, d.interval, 1.0f), d.def,
                    attributes);
            }
            case Kind::integer:
            {
                auto attributes = juce::AudioParameterIntAttributes().withLabel (d.label);
                if (text != nullptr)
                    attributes = attributes.withStringFromValueFunction ([text] (int v, int) { return text ((float) v); });
                return std::make_unique<Guarded<juce::AudioParameterInt, int>> (d.parse, (int) d.def, id, name, (int) d.min,
                                                                                (int) d.max, (int) d.def, attributes);
            }
            case Kind::choice:
            {
                juce::StringArray entries;
                // max is the last valid index, hence <=: with max 1 this reads entries 0 and 1. A
                // row whose max exceeds its array would read past the end.
                for (int i = 0; i <= (int) d.max; ++i)
                    entries.add (utf8 (d.choices[i]));
                return std::make_unique<Guarded<juce::AudioParameterChoice, int>> (d.parse, (int) d.def, id, name, entries,
                                                                                   (int) d.def);
            }
        }
        return nullptr;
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

    // The English form of a Swedish name, from the word list; the name itself
    // where both languages share it.
    const char* englishOf (const char* swedish)
    {
        // strcmp needs the exact bytes, so the spelling in the word list must match the
        // parameter's name in case and accents too.
        for (const auto& rad : sprak::kOrdlista)
            if (std::strcmp (rad.svenska, swedish) == 0)
                return rad.engelska;
        return swedish;
    }

    std::optional<float> bareNumber (const juce::String& text)
    {
        // Only white space may follow the number: "12 " is read, "12 %" is not.
        if (auto n = leadingNumber (text); n && n->second.trim().isEmpty())
            return (float) n->first;
        return std::nullopt;
    }

    // Narrowing can overflow: 1e39 is a finite double but becomes infinite as a float, and is
    // refused here.
    std::optional<float> finiteFloat (double v)
    {
        const auto f = (float) v;
        return std::isfinite (f) ? std::optional<float> (f) : std::nullopt;
    }
} // namespace

// Collects digits and a decimal exponent separately, then converts them once. "-3.5e2 ms" gives
// the digits "35" with exponent -1, the written 2 raises that to 1, and "-35e1" converts to -350
// with " ms" left over.
std::optional<std::pair<double, juce::String>> leadingNumber (const juce::String& text)
{
    const auto t = text.trim().toStdString();
    size_t i = 0;
    const auto negative = i < t.size() && t[i] == '-';
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;

    // The number is rewritten as "<significant digits>e<exponent>" before it
    // is converted. That bounds what the conversion sees however long the
    // text is: JUCE's reader keeps the exponent in an int that overflows on a
    // long run of exponent digits, and writes an exponent of four or more
    // digits wrongly. Digits past the 40th significant one cannot change a
    // double, so they only move the exponent.
    constexpr size_t maxDigits = 40;
    std::string significant;
    long long exponent = 0; // of the last significant digit kept
    size_t digits = 0;
    const auto isDigit = [&t] (size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
    const auto take = [&] (char d, bool fraction) {
        ++digits;
        // Leading zeros are not stored, but after the point they still shift the exponent: "0.05"
        // becomes "5e-2".
        const auto leadingZero = significant.empty() && d == '0';
        const auto kept = ! leadingZero && significant.size() < maxDigits;
        if (kept)
            significant += d;
        if (fraction && (kept || leadingZero))
            --exponent; // one more place after the point
        else if (! fraction && ! kept && ! leadingZero)
            ++exponent; // an integer digit dropped past the limit
    };
    for (; isDigit (i); ++i)
        take (t[i], false);
    if (i < t.size() && t[i] == '.')
        for (++i; isDigit (i); ++i)
            take (t[i], true);
    // A lone sign or point is no number, while "5." and ".5" both pass.
    if (digits == 0)
        return std::nullopt;

    if (i < t.size() && (t[i] == 'e' || t[i] == 'E'))
    {
        // j looks ahead while i stays on the 'e', so an 'e' without digits after it is left in the
        // rest: "5em" gives 5 and "em".
        auto j = i + 1;
        const auto exponentNegative = j < t.size() && t[j] == '-';
        if (j < t.size() && (t[j] == '+' || t[j] == '-'))
            ++j;
        if (isDigit (j))
        {
            long long written = 0;
            // Capping at every step keeps the next product near 10^10 at most, well within a long
            // long.
            for (; isDigit (j); ++j)
                written = std::min (written * 10 + (t[j] - '0'), 1'000'000'000LL);
            exponent += exponentNegative ? -written : written;
            i = j;
        }
    }

    const auto rest = juce::String::fromUTF8 (t.c_str() + i, (int) (t.size() - i));
    // Orders of magnitude far outside a double's: too large is no number,
    // too small is zero.
    const auto magnitude = exponent + (long long) significant.size();
    // Zero must be settled before the upper bound is tested, or "0e999" would be refused as too
    // large.
    if (significant.empty() || magnitude < -400)
        return std::make_pair (negative ? -0.0 : 0.0, rest);
    if (magnitude > 400)
        return std::nullopt;

    // JUCE reads numbers independently of the process locale.
    const auto canonical = (negative ? "-" : "") + significant + "e" + std::to_string (exponent);
    const auto value = juce::String (canonical).getDoubleValue();
    // The bound of 400 is coarse: 1e350 passes it yet exceeds a double, so the converted value is
    // checked as well.
    if (! std::isfinite (value))
        return std::nullopt;
    return std::make_pair (value, rest);
}

juce::String percentText (float value)
{
    return juce::String (juce::roundToInt (value * 100.0f)) + " %";
}

// A bare number counts as percent too, so "1" means 0.01, not full scale. Nothing is clamped here:
// "150 %" gives 1.5.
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
    const auto t = Engine::decaySeconds (value);
    if (t < 1.0f)
        return juce::String (juce::roundToInt (t * 1000.0f)) + " ms";
    return juce::String (t, 2) + " s";
}

// The unit decides the scale. "0.3" is taken as the plain value 0.3, whereas "0.3 s" is a time
// that decayValueOf turns into a plain value.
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

    // Zero and negative times go straight to the bottom of the range and are not passed to
    // decayValueOf.
    if (seconds <= 0.0)
        return 0.0f;
    return finiteFloat (Engine::decayValueOf (seconds));
}

juce::String materialText (float value)
{
    // Rounds to the nearest of the four positions: 0.4 gives 1.2, so index 1. The limit keeps
    // values outside 0..1 from indexing past the names.
    const auto index = juce::jlimit (0, 3, juce::roundToInt (value * 3.0f));
    return utf8 (kMaterialNames[(size_t) index]);
}

// Tries the Swedish names, then the English ones, then a plain number. A name returns its exact
// position, so index 2 gives 2/3, which materialText rounds back to index 2.
std::optional<float> materialFromText (const juce::String& text)
{
    auto index = indexOfName (text, kMaterialNames.data(), kMaterialNames.size());
    if (index < 0)
    {
        std::array<const char*, kMaterialNames.size()> english {};
        for (size_t i = 0; i < english.size(); ++i)
            english[i] = englishOf (kMaterialNames[i]);
        index = indexOfName (text, english.data(), english.size());
    }
    if (index >= 0)
        return (float) index / 3.0f;
    return bareNumber (text);
}

juce::String noteText (int note)
{
    // Sharps are used and middle C is numbered 3, so 36 reads "C1"; noteFromText relies on the
    // same numbering.
    return juce::MidiMessage::getMidiNoteName (note, true, true, 3);
}

std::optional<float> noteFromText (const juce::String& text)
{
    if (auto n = bareNumber (text))
        return n;

    // Upper case makes a flat sign 'B' as well. Only the first letter is taken as the note, so
    // "bb2" is B lowered by one: 10 + 12 * 4 = 58.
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

    // An octave is required and must be whole, so "C" and "C1.5" are refused. The limit of 100
    // keeps the cast and the arithmetic below within an int.
    const auto octave = leadingNumber (rest);
    if (! octave || octave->second.trim().isNotEmpty() || ! juce::exactlyEqual (octave->first, std::floor (octave->first))
        || std::abs (octave->first) > 100.0)
        return std::nullopt;
    // Middle C (60) is C3.
    return (float) (note + 12 * ((int) octave->first + 2));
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

// Entry texts must match exactly, including case, unlike material names. Otherwise only the
// numbers 0 and 1 are accepted; a fraction such as 0.5 is refused rather than rounded.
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
    list.reserve (kParameters.size());
    for (const auto& definition : kParameters)
        list.push_back (makeParameter (definition));
    // The parameters are held by unique_ptr, so they have to be moved into the layout; copying
    // would not compile.
    return { std::make_move_iterator (list.begin()), std::make_move_iterator (list.end()) };
}
} // namespace bulta::params

namespace bulta
{
// The state must have been built from createLayout, since JUCE returns a null pointer for an ID it
// does not hold.
RawParameters RawParameters::fetch (juce::AudioProcessorValueTreeState& state)
{
    RawParameters r;
    for (size_t i = 0; i < params::kParameters.size(); ++i)
        r.values[i] = state.getRawParameterValue (params::kParameters[i].id);
    return r;
}
} // namespace bulta
