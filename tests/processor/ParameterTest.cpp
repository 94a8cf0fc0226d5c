// The fifteen parameters as hosts list them: order, names, kinds, ranges,
// defaults, value texts at their edge cases, and invalid values kept out.
#include "processor/PluginProcessor.h"
#include "tests/support/FailOnJuceAssertion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Looks a parameter up by id. A helper that returns a reference cannot use gtest's ASSERT macros,
// so an unknown id throws instead: gtest reports the exception as a failure that names the id, and
// no caller dereferences null.
juce::RangedAudioParameter& param (BultaProcessor& p, const char* id)
{
    auto* r = p.apvts.getParameter (id);
    if (r == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *r;
}

// Takes a plain value, such as -3.5 for the output, and normalises it first, because getText
// expects 0 to 1. A tested text has therefore been through the same conversion as a host's. The
// limit of 1024 characters keeps long texts from being cut.
juce::String textAt (juce::RangedAudioParameter& r, float plain)
{
    return r.getText (r.convertTo0to1 (plain), 1024);
}

// One expected row. The range and the default are plain values, not normalised ones. For stepped
// parameters numSteps counts both ends: octave runs from -2 to 0, which is 3 steps.
struct Definition
{
    const char* id;
    const char* name; // UTF-8
    float min, max, def;
    int numSteps;   // as hosts see it; 0 for a float parameter
    float interval; // of the range; 0 for continuous
    const char* label;
};

// Layout order is host order: parameter index 0..14.
const Definition kDefinitions[] = {
    { "octave", "Octave", -2, 0, -1, 3, 1, "" },
    { "wave", "Wave", 0, 1, 0.0f, 0, 0, "" },
    { "flask", "Fläsk", 0, 1, 0.15f, 0, 0, "" },
    { "decay", "Decay", 0, 1, 0.3f, 0, 0, "" },
    { "material", "Material", 0, 1, 0.0f, 0, 0, "" },
    { "click", "Click", 0, 1, 0.5f, 0, 0, "" },
    { "snap", "Snap", 0, 1, 0.35f, 0, 0, "" },
    { "cutoff", "Cutoff", 0, 1, 0.3f, 0, 0, "" },
    { "qbite", "Q-Bite", 0, 1, 0.2f, 0, 0, "" },
    { "duck", "Duck", 0, 1, 0.7f, 0, 0, "" },
    { "kicknote", "Kick Note", 0, 127, 36, 128, 1, "" },
    { "stress", "Stress", 0, 1, 0.0f, 0, 0, "" },
    { "tight", "Tight", 0, 1, 0.5f, 0, 0, "" },
    { "ducksrc", "Duck på", 0, 1, 1, 2, 1, "" },
    { "output", "Output", -24, 6, 0.0f, 0, 0.1f, "dB" },
};

// Compares each row with the parameter at the same index, so swapping two parameters fails even if
// both are otherwise right.
TEST (Parameters, AreListedInOrderWithNamesRangesDefaultsAndLabels)
{
    BultaProcessor p;
    const auto& all = p.getParameters();
    // Has to stop the test on a mismatch, since the loop uses the parameter index to read the
    // table.
    ASSERT_EQ (all.size(), (int) std::size (kDefinitions));

    for (int i = 0; i < all.size(); ++i)
    {
        const auto& d = kDefinitions[i];
        auto* r = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (r, nullptr);
        SCOPED_TRACE (d.id);
        EXPECT_EQ (r->paramID, d.id);
        // JUCE sorts Audio Unit parameters by version hint, so one hint for the whole table keeps
        // hints from reordering them.
        EXPECT_EQ (r->getVersionHint(), 1);
        // Names with letters beyond ASCII, such as Fläsk, need the explicit UTF-8 conversion;
        // juce::String's plain constructor expects ASCII.
        EXPECT_EQ (r->getName (100), juce::String::fromUTF8 (d.name));
        EXPECT_EQ (r->getLabel(), d.label);
        EXPECT_FLOAT_EQ (r->getNormalisableRange().start, d.min);
        EXPECT_FLOAT_EQ (r->getNormalisableRange().end, d.max);
        EXPECT_FLOAT_EQ (r->getNormalisableRange().skew, 1.0f);
        EXPECT_FLOAT_EQ (r->convertFrom0to1 (r->getDefaultValue()), d.def);
        // The default is checked in two places: as the parameter's normalised default, and here as
        // the plain value a new processor holds before anyone sets it.
        EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue (d.id)->load(), d.def);
        EXPECT_TRUE (r->isAutomatable());
        EXPECT_FALSE (r->isMetaParameter());
        EXPECT_FLOAT_EQ (r->getNormalisableRange().interval, d.interval);
        // Rows with 0 skip this check. That includes output, which has an interval of 0.1 but is
        // still a float parameter.
        if (d.numSteps > 0)
        {
            EXPECT_EQ (r->getNumSteps(), d.numSteps);
        }
    }
}

// The pointer form of dynamic_cast gives null for the wrong kind, which reads as a failed
// expectation rather than a thrown std::bad_cast.
TEST (Parameters, KindsAreJuceTypes)
{
    BultaProcessor p;
    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (&param (p, "octave")), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (&param (p, "kicknote")), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (&param (p, "ducksrc")), nullptr);
    for (auto* id : { "wave", "flask", "decay", "material", "output" })
        EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (&param (p, id)), nullptr) << id;
}

struct TextCase
{
    const char* id;
    float plain;
    const char* text; // UTF-8
};

class ValueTexts : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (ValueTexts, ReadAsThePanelAndHostsShowThem)
{
    const auto& c = GetParam();
    BultaProcessor p;
    EXPECT_EQ (textAt (param (p, c.id), c.plain), juce::String::fromUTF8 (c.text))
        << c.id << " at " << c.plain;
}

// Ties go to the even neighbour: 0.5 % reads 0 % and 2.5 % reads 2 %; material at 1/6 is 0.5 of a
// step and stays Trä, while 0.5 is 1.5 steps and reads Relä. Decay follows 40 ms × 100^x and
// changes unit by the unrounded time: 0.6989 is about 999.7 ms and reads 1000 ms, 0.69898 is just
// over 1000 ms and reads 1.00 s. Notes count octaves from -2, so 60 / 12 - 2 gives C3. Output
// texts leave out dB, which is the parameter's label.
INSTANTIATE_TEST_SUITE_P (
    EdgeCases, ValueTexts,
    ::testing::Values (
        TextCase { "octave", -2, "-2" }, TextCase { "octave", -1, "-1" }, TextCase { "octave", 0, "0" },
        TextCase { "wave", 0.0f, "0 %" }, TextCase { "flask", 0.15f, "15 %" }, TextCase { "cutoff", 1.0f, "100 %" },
        TextCase { "tight", 0.5f, "50 %" }, TextCase { "duck", 0.005f, "0 %" }, TextCase { "qbite", 0.025f, "2 %" },
        TextCase { "decay", 0.0f, "40 ms" }, TextCase { "decay", 0.3f, "159 ms" }, TextCase { "decay", 0.5f, "400 ms" },
        TextCase { "decay", 1.0f, "4.00 s" }, TextCase { "decay", 0.6989f, "1000 ms" }, TextCase { "decay", 0.69898f, "1.00 s" },
        TextCase { "material", 0.0f, "Trä" }, TextCase { "material", 1.0f / 6.0f, "Trä" },
        TextCase { "material", 1.0f / 3.0f, "Vinyl" }, TextCase { "material", 0.5f, "Relä" },
        TextCase { "material", 2.0f / 3.0f, "Relä" }, TextCase { "material", 1.0f, "Luft" },
        TextCase { "kicknote", 36, "C1" }, TextCase { "kicknote", 60, "C3" }, TextCase { "kicknote", 0, "C-2" },
        TextCase { "kicknote", 127, "G8" }, TextCase { "kicknote", 37, "C#1" },
        TextCase { "ducksrc", 0, "DUCK: KICK-NOT / SIDECHAIN" }, TextCase { "ducksrc", 1, "DUCK: VARJE TAKTSLAG + KICK" },
        TextCase { "output", -3.5f, "-3.5" }, TextCase { "output", 0.0f, "0.0" }, TextCase { "output", 6.0f, "6.0" },
        TextCase { "output", -24.0f, "-24.0" }));

TEST (Parameters, OutputSnapsToTenthsOfADecibel)
{
    BultaProcessor p;
    auto& out = param (p, "output");
    out.setValueNotifyingHost (out.convertTo0to1 (-3.54f));
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("output")->load(), -3.5f);
}

// The range is 0 to 1 with no interval, so normalised and plain values are the same number. The
// comparison is exact on purpose: any snapping or rounding on the way would show.
TEST (Parameters, ContinuousValuesAreStoredUnchanged)
{
    BultaProcessor p;
    auto& cutoff = param (p, "cutoff");
    cutoff.setValueNotifyingHost (0.123456f);
    EXPECT_EQ (p.apvts.getRawParameterValue ("cutoff")->load(), 0.123456f);
}

TEST (Parameters, NonFiniteHostValuesNeverEnter)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    BultaProcessor p;
    // JUCE's Debug build asserts on a host's NaN before the parameter puts
    // back its last valid value.
    const bulta::testing::FailOnJuceAssertion::Expected hostileInput;

    // A float parameter keeps its value.
    for (auto* id : { "wave", "decay", "material", "output" })
    {
        SCOPED_TRACE (id);
        auto& r = param (p, id);
        // Nothing has set this parameter yet, so the value to be kept is its default.
        const auto before = p.apvts.getRawParameterValue (id)->load();
        r.setValueNotifyingHost (nan);
        EXPECT_TRUE (std::isfinite (r.getValue()));
        // This also catches a NaN that got in, because NaN equals nothing, itself included.
        EXPECT_EQ (p.apvts.getRawParameterValue (id)->load(), before);
    }

    // Integer and choice parameters round every value to a step of their range.
    for (auto* id : { "octave", "kicknote", "ducksrc" })
    {
        SCOPED_TRACE (id);
        auto& r = param (p, id);
        r.setValueNotifyingHost (nan);
        // These kinds need not keep their old value, only end on a legal one. The range checks
        // below fail for NaN too, since every ordered comparison with it is false.
        const auto v = p.apvts.getRawParameterValue (id)->load();
        EXPECT_TRUE (std::isfinite (v));
        EXPECT_GE (v, r.getNormalisableRange().start);
        EXPECT_LE (v, r.getNormalisableRange().end);
        EXPECT_EQ (v, std::round (v));
    }
}
} // namespace
