// Typing a value back: every parameter reads its own value text, the forms a
// user types, and keeps its value when the text cannot be read.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// gtest builds a new fixture for each test and each parameterised row, so no case sees a value
// that another one set.
class ParameterText : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& param (const char* id) { return *processor.apvts.getParameter (id); }

    // The plain value a host or the panel's text box would set from text.
    float plainFromText (const char* id, const char* text)
    {
        auto& r = param (id);
        // getValueForText only returns a normalised value and sets nothing; the conversion back
        // lets the tables state plain values such as -3.5 dB or note 61.
        return r.convertFrom0to1 (r.getValueForText (juce::String::fromUTF8 (text)));
    }

    BultaProcessor processor;
};

// Texts are compared, not values, because a text drops digits: cutoff at 0.005 reads 0 %, which
// reads back as 0, a different value with the same text. What must hold is that accepting a shown
// text unchanged never alters what is shown.
TEST_F (ParameterText, EveryValueTextReadsBackToTheSameText)
{
    for (auto* p : processor.getParameters())
    {
        auto& r = *dynamic_cast<juce::RangedAudioParameter*> (p);
        SCOPED_TRACE (r.paramID.toStdString());
        for (int i = 0; i <= 200; ++i)
        {
            const auto normalised = (float) i / 200.0f;
            const auto text = r.getText (normalised, 1024);
            EXPECT_EQ (r.getText (r.getValueForText (text), 1024), text) << "text " << text;
        }
    }
}

// The unit changes at 1000 ms, near 0.69897. The 0.005 grid of the test above steps over that
// point, from about 982 ms at 0.695 to 1005 ms at 0.7, so it never meets the text 1000 ms. Here
// steps of one millionth cover about 999.1 to 1000.9 ms. Reading 1000 ms must land on the side
// that still shows milliseconds, not 1.00 s.
TEST_F (ParameterText, DecayTextsAroundOneSecondReadBack)
{
    auto& decay = param ("decay");
    for (int i = -200; i <= 200; ++i)
    {
        const auto normalised = 0.69897f + (float) i * 1.0e-6f;
        const auto text = decay.getText (normalised, 1024);
        EXPECT_EQ (decay.getText (decay.getValueForText (text), 1024), text) << "text " << text;
    }
}

// Rows hold bare pointers. Those into the long strings below stay valid because the strings are
// namespace constants that live until the program ends.
struct Typed
{
    const char* id;
    const char* text; // UTF-8
    float plain;
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class TypedText : public ParameterText, public ::testing::WithParamInterface<Typed>
{
};

TEST_P (TypedText, SetsTheValueItNames)
{
    const auto& c = GetParam();
    EXPECT_NEAR (plainFromText (c.id, c.text), c.plain, 1.0e-4f) << c.id << " from '" << c.text << "'";
}

// Numbers whose digit or exponent runs are longer than any conversion should
// see: they must read as the number they are, or as nothing when no float
// holds them.
const std::string zeros60 (60, '0'), zeros500 (500, '0');
// The digits alone make 1e60, past the largest float of about 3.4e38; only together with the
// exponent do they give 1.
const std::string longMantissa = "1" + zeros60 + "e-60";                 // 1
// Sixty zeros put 35 at 3.5e-61, and the exponent of 61 brings it back to 3.5.
const std::string longFraction = "-0." + zeros60 + "35e61 dB";           // -3.5
const std::string paddedPercent = zeros500 + "50.000" + zeros60 + "1 %"; // 50 %
const std::string hugeMantissa = "1" + zeros500;                         // 1e500
// Thirty nines fit no 64-bit integer. A positive exponent of that size is unreadable, while the
// negative one below shrinks the number to zero and is read as 0.
const std::string longExponent = "1e" + std::string (30, '9') + " %";
const std::string longNegativeExponent = "-5e-" + std::string (30, '9');

// Readable numbers outside the range are clamped: 150 % gives 1 and -40 dB gives -24. A bare
// number depends on the parameter: 50 is a percentage for cutoff, 0.25 is the knob position for
// decay, 40 is a note number, 0 is a choice index. Decay times invert the curve, so 0.4 s is 40 ms
// × 10 and gives 0.5. Db3 is the same key as C#3: (3 + 2) × 12 + 1 = 61.
INSTANTIATE_TEST_SUITE_P (
    Forms, TypedText,
    ::testing::Values (
        Typed { "cutoff", "50 %", 0.5f }, Typed { "cutoff", "50%", 0.5f }, Typed { "cutoff", " 50 ", 0.5f },
        Typed { "cutoff", "150 %", 1.0f }, Typed { "cutoff", "-5 %", 0.0f }, Typed { "flask", "12.5 %", 0.125f },
        Typed { "decay", "40 ms", 0.0f }, Typed { "decay", "400 ms", 0.5f }, Typed { "decay", "4.00 s", 1.0f },
        Typed { "decay", "4 S", 1.0f }, Typed { "decay", "0.4 s", 0.5f }, Typed { "decay", "10 s", 1.0f },
        Typed { "decay", "1 ms", 0.0f }, Typed { "decay", "0.25", 0.25f },
        Typed { "material", "Trä", 0.0f }, Typed { "material", "Vinyl", 1.0f / 3.0f },
        Typed { "material", "Relä", 2.0f / 3.0f }, Typed { "material", "Luft", 1.0f },
        Typed { "material", "Relay", 2.0f / 3.0f }, Typed { "material", "wood", 0.0f }, Typed { "material", "AIR", 1.0f },
        Typed { "material", "0.5", 0.5f },
        Typed { "kicknote", "C1", 36 }, Typed { "kicknote", "c#3", 61 }, Typed { "kicknote", "Db3", 61 },
        Typed { "kicknote", "C-2", 0 }, Typed { "kicknote", "G8", 127 }, Typed { "kicknote", "40", 40 },
        Typed { "octave", "-2", -2 }, Typed { "octave", "0", 0 }, Typed { "octave", "-1", -1 },
        Typed { "ducksrc", "DUCK: KICK-NOT / SIDECHAIN", 0 }, Typed { "ducksrc", "DUCK: VARJE TAKTSLAG + KICK", 1 },
        Typed { "ducksrc", "0", 0 },
        Typed { "output", "-3.5", -3.5f }, Typed { "output", "-3.5 dB", -3.5f }, Typed { "output", "+6", 6.0f },
        Typed { "output", "-40 dB", -24.0f },
        Typed { "cutoff", "5e1 %", 0.5f }, Typed { "cutoff", "5000E-2%", 0.5f }, Typed { "cutoff", paddedPercent.c_str(), 0.5f },
        Typed { "output", longMantissa.c_str(), 1.0f }, Typed { "output", longFraction.c_str(), -3.5f },
        Typed { "output", longNegativeExponent.c_str(), 0.0f }));

struct Unreadable
{
    const char* id;
    const char* text;
};

class UnreadableText : public ParameterText, public ::testing::WithParamInterface<Unreadable>
{
};

TEST_P (UnreadableText, KeepsTheCurrentValue)
{
    const auto& c = GetParam();
    auto& r = param (c.id);
    // Move away from the default so that "kept" cannot be confused with "reset".
    r.setValueNotifyingHost (r.convertTo0to1 (r.getNormalisableRange().snapToLegalValue (
        r.getNormalisableRange().start + 0.6f * r.getNormalisableRange().getRange().getLength())));
    // Read back after the set, so it is the value as the parameter stored it. The exact comparison
    // then requires that very value to be returned, not one close to it.
    const auto before = r.getValue();
    EXPECT_EQ (r.getValueForText (juce::String::fromUTF8 (c.text)), before) << c.id << " from '" << c.text << "'";
}

// Unlike 150 %, none of these is clamped. Common number parsers accept nan and inf, so those need
// refusing by name; 1e999 overflows; 50 ms and -3 Hz carry another quantity's unit. DUCK begins
// both choices and so names neither, and 7 is no index of a two-way choice. C lacks its octave,
// and C1.5 has characters left over after a valid note.
INSTANTIATE_TEST_SUITE_P (
    Texts, UnreadableText,
    ::testing::Values (
        Unreadable { "cutoff", "" }, Unreadable { "cutoff", "abc" }, Unreadable { "cutoff", "nan" },
        Unreadable { "cutoff", "inf %" }, Unreadable { "cutoff", "1e999 %" }, Unreadable { "cutoff", "50 ms" },
        Unreadable { "decay", "fast" }, Unreadable { "decay", "3 h" }, Unreadable { "decay", "-inf" },
        Unreadable { "material", "Sten" }, Unreadable { "material", "nan" },
        Unreadable { "kicknote", "H2" }, Unreadable { "kicknote", "C" }, Unreadable { "kicknote", "C1.5" },
        Unreadable { "octave", "low" }, Unreadable { "octave", "NaN" },
        Unreadable { "ducksrc", "DUCK" }, Unreadable { "ducksrc", "7" },
        Unreadable { "output", "loud" }, Unreadable { "output", "-3 Hz" }, Unreadable { "output", "1e400" },
        Unreadable { "output", hugeMantissa.c_str() }, Unreadable { "cutoff", longExponent.c_str() }));
} // namespace
