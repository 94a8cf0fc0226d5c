// The saved state: its exact content, the round trip, and restores of blocks
// that are malformed, foreign or half-valid.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
juce::MemoryBlock save (BultaProcessor& p)
{
    // The bytes are collected anew on each call, so two blocks compare equal only if the state
    // saved the same way both times.
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (BultaProcessor& p, const juce::MemoryBlock& block)
{
    // The block stays the caller's and need only live through the call. The size is narrowed to
    // the int that the plug-in interface takes.
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// The block's XML text, after the framework's eight-byte header.
std::string xmlText (const juce::MemoryBlock& block)
{
    // The string is built up to the first NUL, so the block must be longer than eight bytes and
    // its text terminated, as copyXmlToBinary leaves it. Hand-made or damaged blocks do not belong
    // here.
    return std::string (static_cast<const char*> (block.getData()) + 8);
}

// A state block holding the given XML text, as copyXmlToBinary frames it.
juce::MemoryBlock blockFor (const juce::String& xml)
{
    juce::MemoryBlock block;
    // Text that does not parse gives a null element and so an empty block. A table row must
    // therefore be well-formed XML, or it tests the empty block instead of what its name says.
    if (auto e = juce::parseXML (xml))
        juce::AudioProcessor::copyXmlToBinary (*e, block);
    return block;
}

float raw (BultaProcessor& p, const char* id)
{
    // This is the value in the parameter's own unit, such as 36 for "kicknote", not the host's 0
    // to 1. The ID must exist: an unknown one gives a null pointer, which is dereferenced here.
    return p.apvts.getRawParameterValue (id)->load();
}

void setPlain (BultaProcessor& p, const char* id, float plain)
{
    auto* r = p.apvts.getParameter (id);
    // setValueNotifyingHost takes a normalised value, so the plain one is converted through the
    // parameter's range first. Passing 41 for "kicknote" directly would only be clamped to the top
    // of the range.
    r->setValueNotifyingHost (r->convertTo0to1 (plain));
}

// A processor moved away from every default, on program 6.
void scramble (BultaProcessor& p)
{
    // The program comes first because choosing one sets parameters itself; chosen after the edits,
    // it would overwrite them. Program 6 has "output" at 0 dB, so the -7.5 below shows whether a
    // later restore loaded the program again.
    p.setCurrentProgram (6);
    setPlain (p, "kicknote", 41);
    setPlain (p, "tight", 0.125f);
    setPlain (p, "ducksrc", 0);
    setPlain (p, "output", -7.5f);
    // In order: bend range, pedal, bass channel, kick channel. Channel 0 stands for "any" in the
    // XML, so 3 and 10 differ from the default.
    p.setMidiSettings ({ 7, false, 3, 10 });
    p.setQualityChoice (bulta::QualityChoice::hqWhenRendering);
}

// The framework keeps one PARAM child per parameter, ordered by ID.
const char* const kDefaultXml =
    R"(<?xml version="1.0" encoding="UTF-8"?> <BULTA program="0" version="4" bendrange="2" pedal="1" basschannel="any")"
    R"( kickchannel="any" quality="normal"><PARAM id="click" value="0.5"/>)"
    R"(<PARAM id="cutoff" value="0.300000011920929"/><PARAM id="decay" value="0.300000011920929"/>)"
    R"(<PARAM id="duck" value="0.699999988079071"/><PARAM id="ducksrc" value="1.0"/>)"
    R"(<PARAM id="flask" value="0.1500000059604645"/><PARAM id="kicknote" value="36.0"/>)"
    R"(<PARAM id="material" value="0.0"/><PARAM id="octave" value="-1.0"/><PARAM id="output" value="0.0"/>)"
    R"(<PARAM id="qbite" value="0.2000000029802322"/><PARAM id="snap" value="0.3499999940395355"/>)"
    R"(<PARAM id="stress" value="0.0"/><PARAM id="tight" value="0.5"/><PARAM id="wave" value="0.0"/></BULTA>)";

// Pins the saved format to the letter. A new parameter, another default, a renamed attribute or a
// new version number all show up here, and the expected text has to change with them.
TEST (SavedState, FreshInstanceSavesProgramZeroAndEveryDefault)
{
    BultaProcessor p;
    const auto block = save (p);
    // An assertion that ends the test, because xmlText reads from the ninth byte on.
    ASSERT_GT (block.getSize(), 8u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (block.getData()), 0x21324356u); // the framework's magic number
    EXPECT_EQ (xmlText (block), kDefaultXml);
}

// A program chosen and then edited is saved as both: the number of the program and the edited
// value, while an untouched parameter is still written out.
TEST (SavedState, HoldsTheProgramAndLaterEdits)
{
    BultaProcessor p;
    p.setCurrentProgram (5);
    setPlain (p, "cutoff", 0.625f);

    // The pointer and the size come from two separate saves, which works because equal states save
    // to blocks of equal size. Both temporaries last until the end of the statement, and the
    // parsed element keeps nothing of them.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (save (p).getData(), (int) save (p).getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("program"), 5);
    // 0.625 is 5/8, which a float holds exactly, so it survives the way through text and back
    // without a rounding error.
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "cutoff")->getDoubleAttribute ("value"), 0.625);
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "octave")->getDoubleAttribute ("value"), -1.0);
}

TEST (SavedState, SavingTwiceGivesTheSameBlockAndNeverTouchesTheLiveTree)
{
    BultaProcessor p;
    scramble (p);
    EXPECT_EQ (save (p), save (p));
    // The program number is added to what is saved, not to the parameter tree in use, which must
    // come out of a save without the extra attribute.
    EXPECT_FALSE (p.apvts.state.hasProperty ("program"));
}

TEST (SavedState, RoundTripRestoresEverythingWithoutReapplyingTheProgram)
{
    BultaProcessor source;
    scramble (source);
    const auto block = save (source);

    // A fresh processor is on program 0 with every default, so whatever matches the source below
    // can only have come from the block.
    BultaProcessor target;
    restore (target, block);

    EXPECT_EQ (target.getCurrentProgram(), 6);
    for (auto* parameter : source.getParameters())
    {
        // The parameter list hands out the base type, which has no ID. The cast relies on every
        // parameter being a ranged one; another kind would give null here.
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID;
        EXPECT_EQ (raw (target, id.toRawUTF8()), raw (source, id.toRawUTF8())) << id;
    }
    EXPECT_EQ (raw (target, "output"), -7.5f); // not program 6's 0 dB
    EXPECT_EQ (target.midiSettings(), (bulta::MidiSettings { 7, false, 3, 10 }));
    EXPECT_EQ (target.qualityChoice(), bulta::QualityChoice::hqWhenRendering);
    // Comparing whole blocks also covers whatever is saved but not checked by name above.
    EXPECT_EQ (save (target), block);
    EXPECT_FALSE (target.apvts.state.hasProperty ("program"));
}

TEST (SavedState, RestoringFromAnotherThreadIsSafe)
{
    BultaProcessor source;
    scramble (source);
    const auto block = save (source);

    BultaProcessor target;
    // Nothing in this test runs a message loop, so a restore that left part of its work to the
    // message thread would show as a different block. The join comes before the save: the two
    // never overlap here.
    std::thread worker ([&] { restore (target, block); });
    worker.join();
    EXPECT_EQ (save (target), block);
}

struct Malformed
{
    const char* what;
    // Receives a good block, so that a row can cut it down; rows that build their own bytes ignore
    // it.
    std::function<juce::MemoryBlock (const juce::MemoryBlock& valid)> make;
};

class UnreadableBlock : public ::testing::TestWithParam<Malformed>
{
};

TEST_P (UnreadableBlock, ChangesNothing)
{
    BultaProcessor p;
    scramble (p);
    // Taken after scramble, so it holds program 6 and values away from the defaults. The rows with
    // legible XML name program 1 and a "wave" of 0.5: were one of them accepted, even in part, the
    // saves would differ.
    const auto before = save (p);

    const auto bad = GetParam().make (before);
    p.setStateInformation (bad.getData(), (int) bad.getSize());
    EXPECT_EQ (save (p), before) << GetParam().what;
    EXPECT_EQ (p.getCurrentProgram(), 6);
}

INSTANTIATE_TEST_SUITE_P (
    Table, UnreadableBlock,
    ::testing::Values (
        Malformed { "empty", [] (auto&) { return juce::MemoryBlock(); } },
        Malformed { "random bytes",
                    [] (auto&) {
                        // The fixed seed gives the same 733 bytes on every run, so a failure can
                        // be repeated.
                        juce::Random r (42);
                        juce::MemoryBlock m (733);
                        r.fillBitsRandomly (m.getData(), m.getSize());
                        return m;
                    } },
        Malformed { "truncated", [] (auto& valid) { return juce::MemoryBlock (valid.getData(), valid.getSize() / 2); } },
        Malformed { "header only", [] (auto& valid) { return juce::MemoryBlock (valid.getData(), 8); } },
        Malformed { "wrong root", [] (auto&) { return blockFor (R"(<KVARTS program="1"><PARAM id="wave" value="0.5"/></KVARTS>)"); } },
        Malformed { "root in lower case", [] (auto&) { return blockFor (R"(<bulta program="1"><PARAM id="wave" value="0.5"/></bulta>)"); } },
        // JUCE's parser would loop for ever on an instruction followed by
        // text inside an element: such a block is refused unread.
        // Written as copyXmlToBinary would, without parsing it here.
        Malformed { "instruction inside an element",
                    [] (auto&) {
                        // An array rather than a pointer, so that sizeof gives the length of the
                        // text with its closing NUL. Both the length field and the bytes written
                        // below count it.
                        const char text[] = R"(<BULTA program="1"><PARAM id="wave" value="0.5"/><?x?>al</BULTA>)";
                        juce::MemoryOutputStream out;
                        out.writeInt (0x21324356);
                        out.writeInt ((int) sizeof (text));
                        out.write (text, sizeof (text));
                        return out.getMemoryBlock();
                    } },
        Malformed { "plain xml text without header",
                    [] (auto&) {
                        // The block begins with the text itself, so its first four bytes are not
                        // the magic number, though the XML would be valid behind a header.
                        const juce::String text (R"(<BULTA program="1"><PARAM id="wave" value="0.5"/></BULTA>)");
                        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
                    } },
        // A project file cut inside a two-byte character: the text must not
        // be decoded past the block's end.
        Malformed { "cut inside a multibyte character",
                    [] (auto&) {
                        // 0xc3 opens a two-byte UTF-8 character whose second byte is missing. A
                        // decoder that trusts it would step over the end of the block.
                        const char text[] = "<BULTA program=\"1\"><PARAM id=\"wave\" value=\"0.5\"/></BULTA>\xc3";
                        juce::MemoryOutputStream out;
                        out.writeInt (0x21324356);
                        // The announced length counts the NUL that is left out below, so the
                        // header promises one byte more than follows. The size of the block, not
                        // this field, has to bound the read.
                        out.writeInt ((int) sizeof (text));
                        out.write (text, sizeof (text) - 1); // no NUL: the block ends on 0xc3
                        return out.getMemoryBlock();
                    } }),
    [] (const auto& test) { return juce::String (test.param.what).replaceCharacter (' ', '_').toStdString(); });

struct PartialCase
{
    const char* what;
    const char* xml;
    const char* id;
    // In the parameter's own unit, as raw returns it.
    float expected;
    int program;
};

class PartlyValidBlock : public ::testing::TestWithParam<PartialCase>
{
};

// Starting from a scrambled processor separates a default from a leftover: "kicknote" was 41 and
// "ducksrc" 0. Both are checked for every row, so no row may set them itself.
TEST_P (PartlyValidBlock, DefinesTheWholeSound)
{
    const auto& c = GetParam();
    BultaProcessor p;
    scramble (p);
    restore (p, blockFor (c.xml));

    EXPECT_FLOAT_EQ (raw (p, c.id), c.expected) << c.what;
    EXPECT_EQ (p.getCurrentProgram(), c.program) << c.what;
    // Whatever the block lacks takes its default, not what was there before.
    EXPECT_FLOAT_EQ (raw (p, "kicknote"), 36.0f);
    EXPECT_FLOAT_EQ (raw (p, "ducksrc"), 1.0f);
    for (auto* parameter : p.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue()));
}

// Finite numbers out of range are clamped: "wave" 5 becomes 1, "output" -99 becomes -24. Text, NaN
// and 1e999, which overflows to infinity, give the default instead, so "decay" ends at 0.3 and not
// at the end of its range. The program is never clamped or rounded: 7 is accepted, while 8, -1 and
// 2.5 all give 0.
INSTANTIATE_TEST_SUITE_P (
    Table, PartlyValidBlock,
    ::testing::Values (
        PartialCase { "value above range", R"(<BULTA program="2"><PARAM id="wave" value="5"/></BULTA>)", "wave", 1.0f, 2 },
        PartialCase { "value below range", R"(<BULTA program="2"><PARAM id="output" value="-99"/></BULTA>)", "output", -24.0f, 2 },
        PartialCase { "non-numeric value", R"(<BULTA program="1"><PARAM id="cutoff" value="warm"/></BULTA>)", "cutoff", 0.3f, 1 },
        PartialCase { "nan value", R"(<BULTA program="1"><PARAM id="cutoff" value="nan"/></BULTA>)", "cutoff", 0.3f, 1 },
        PartialCase { "infinite value", R"(<BULTA program="1"><PARAM id="decay" value="1e999"/></BULTA>)", "decay", 0.3f, 1 },
        PartialCase { "missing value", R"(<BULTA program="1"><PARAM id="decay"/></BULTA>)", "decay", 0.3f, 1 },
        PartialCase { "empty state", R"(<BULTA/>)", "tight", 0.5f, 0 },
        PartialCase { "child in lower case ignored", R"(<BULTA program="1"><param id="cutoff" value="0.9"/></BULTA>)", "cutoff", 0.3f, 1 },
        PartialCase { "unknown id ignored", R"(<BULTA program="3"><PARAM id="volume" value="1"/><PARAM id="snap" value="0.25"/></BULTA>)", "snap", 0.25f, 3 },
        PartialCase { "program 7", R"(<BULTA program="7"/>)", "wave", 0.0f, 7 },
        PartialCase { "program too large", R"(<BULTA program="8"/>)", "wave", 0.0f, 0 },
        PartialCase { "program negative", R"(<BULTA program="-1"/>)", "wave", 0.0f, 0 },
        PartialCase { "program fractional", R"(<BULTA program="2.5"/>)", "wave", 0.0f, 0 },
        PartialCase { "program not a number", R"(<BULTA program="two"/>)", "wave", 0.0f, 0 },
        PartialCase { "program huge", R"(<BULTA program="99999999999999999999"/>)", "wave", 0.0f, 0 },
        PartialCase { "integer parameter rounded", R"(<BULTA><PARAM id="octave" value="-1.6"/></BULTA>)", "octave", -2.0f, 0 }),
    [] (const auto& test) { return juce::String (test.param.what).replaceCharacter (' ', '_').replaceCharacter ('-', '_').toStdString(); });
} // namespace

// The MIDI settings a block restores: a block without a version is from
// before they existed; in later ones each unreadable setting takes its
// default and nothing else is lost.
struct SettingsCase
{
    const char* what;
    // Pasted into the root as it stands, so it must be valid XML attributes; it may be empty.
    const char* attributes; // of the root, beside program="4"
    bulta::MidiSettings expected;
};

class StoredSettings : public ::testing::TestWithParam<SettingsCase>
{
};

// Each row restores over scramble's { 7, false, 3, 10 }, which no row with its settings spelt out
// expects, so settings that a restore left alone would be noticed.
TEST_P (StoredSettings, RestoreWithEveryOtherValueIntact)
{
    const auto& c = GetParam();
    BultaProcessor p;
    scramble (p);
    const auto xml = juce::String ("<BULTA program=\"4\" ") + c.attributes
                     + R"(><PARAM id="snap" value="0.25"/><PARAM id="octave" value="-2"/></BULTA>)";
    restore (p, blockFor (xml));

    EXPECT_EQ (p.midiSettings(), c.expected) << c.what;
    EXPECT_EQ (p.getCurrentProgram(), 4) << c.what;
    EXPECT_FLOAT_EQ (raw (p, "snap"), 0.25f) << c.what;
    EXPECT_FLOAT_EQ (raw (p, "octave"), -2.0f) << c.what;
    EXPECT_FLOAT_EQ (raw (p, "output"), 0.0f) << c.what; // missing: its default
}

// Two different fallbacks: kBefore is for blocks with no version or version 1, whose settings are
// not read even if present. From version 2 on, kDefault fills in: bend range 2, pedal on, any
// channel.
constexpr bulta::MidiSettings kBefore = bulta::MidiSettings::beforeSettings();
constexpr bulta::MidiSettings kDefault {};

// Unlike parameters, settings are not clamped: a bend range of 1e9 gives 2, not the largest one.
// Most bad rows also carry a good setting, to show that it survives its neighbour. Channel 0 is
// refused as a number, since "any" is the word for it in a block, and a version that is not a
// number is read like a recent one.
INSTANTIATE_TEST_SUITE_P (
    Table, StoredSettings,
    ::testing::Values (
        SettingsCase { "saved before the settings existed", "", kBefore },
        SettingsCase { "version 1 ignores settings", R"(version="1" bendrange="12" pedal="1")", kBefore },
        SettingsCase { "version 2, all four", R"(version="2" bendrange="12" pedal="0" basschannel="1" kickchannel="10")", { 12, false, 1, 10 } },
        SettingsCase { "version 2 without settings", R"(version="2")", kDefault },
        SettingsCase { "bend 0 and 24", R"(version="2" bendrange="24" basschannel="16" kickchannel="any")", { 24, true, 16, 0 } },
        SettingsCase { "bend 1e9", R"(version="2" bendrange="1e9" pedal="0")", { 2, false, 0, 0 } },
        SettingsCase { "bend nan", R"(version="2" bendrange="nan" pedal="0")", { 2, false, 0, 0 } },
        SettingsCase { "bend negative", R"(version="2" bendrange="-3" pedal="0")", { 2, false, 0, 0 } },
        SettingsCase { "bend not whole", R"(version="2" bendrange="2.5" pedal="0")", { 2, false, 0, 0 } },
        SettingsCase { "bend as text", R"(version="2" bendrange="wide" pedal="0")", { 2, false, 0, 0 } },
        SettingsCase { "pedal 2", R"(version="2" pedal="2" bendrange="5")", { 5, true, 0, 0 } },
        SettingsCase { "pedal as text", R"(version="2" pedal="yes" bendrange="5")", { 5, true, 0, 0 } },
        SettingsCase { "channel 0", R"(version="2" basschannel="0" kickchannel="10")", { 2, true, 0, 10 } },
        SettingsCase { "channel 17", R"(version="2" basschannel="3" kickchannel="17")", { 2, true, 3, 0 } },
        SettingsCase { "channel as text", R"(version="2" basschannel="bass" kickchannel="ten")", kDefault },
        SettingsCase { "channel with a fraction", R"(version="2" basschannel="1.5")", kDefault },
        SettingsCase { "a later version: what is known",
                       R"(version="5" bendrange="7" pedal="0" basschannel="2" kickchannel="9" mpe="1" tuning="werckmeister")",
                       { 7, false, 2, 9 } },
        SettingsCase { "a version that is not a number", R"(version="next" bendrange="7")", { 7, true, 0, 0 } }),
    [] (const auto& test) {
        // Test names may hold only letters, digits and underscores, so punctuation is dropped and
        // spaces replaced: "version 2, all four" becomes version_2_all_four. Rows must still
        // differ after that.
        return juce::String (test.param.what).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ").replaceCharacter (' ', '_').toStdString();
    });

// The quality setting a block restores: only a block of format 4 or later
// holds one; a missing or unknown value restores as Normal, and the rest of
// the block restores as it would without it.
struct QualityCase
{
    const char* what;
    const char* attributes; // of the root, beside a program and MIDI settings
    bulta::QualityChoice expected;
};

class StoredQuality : public ::testing::TestWithParam<QualityCase>
{
};

TEST_P (StoredQuality, RestoresWithEveryOtherValueIntact)
{
    const auto& c = GetParam();
    const auto xml = juce::parseXML (juce::String (R"(<BULTA program="4" bendrange="12" pedal="0" basschannel="1" )")
                                     + c.attributes + R"(><PARAM id="snap" value="0.25"/></BULTA>)");
    ASSERT_NE (xml, nullptr) << c.what;
    // The same block without the setting, for what the rest restores.
    auto without = *xml;
    // Removed from a deep copy, so the two blocks differ in this one attribute and nothing else.
    without.removeAttribute ("quality");
    juce::MemoryBlock withBlock, withoutBlock;
    juce::AudioProcessor::copyXmlToBinary (*xml, withBlock);
    juce::AudioProcessor::copyXmlToBinary (without, withoutBlock);

    // With two earlier choices, no row can pass by leaving the old one in place: a block that says
    // "hq" would look right over hq even if ignored, but not over hqWhenRendering. Normal is left
    // out because it is the fallback.
    for (const auto before : { bulta::QualityChoice::hq, bulta::QualityChoice::hqWhenRendering })
    {
        BultaProcessor p, reference;
        for (auto* q : { &p, &reference })
        {
            scramble (*q);
            // Has to follow scramble, which sets a quality of its own.
            q->setQualityChoice (before);
        }
        restore (p, withBlock);
        restore (reference, withoutBlock);

        EXPECT_EQ (p.qualityChoice(), c.expected) << c.what << ", restored over " << (int) before;
        EXPECT_EQ (reference.qualityChoice(), bulta::QualityChoice::normal) << c.what;
        // The saved block holds the quality too, so the reference is given the expected one first;
        // any difference left is then in the rest of the state.
        reference.setQualityChoice (c.expected);
        EXPECT_EQ (save (p), save (reference)) << c.what << ": the rest as without the setting";
        // The comparison above would also hold if both restores had lost the parameters, so one
        // value is checked by itself.
        EXPECT_FLOAT_EQ (raw (p, "snap"), 0.25f) << c.what;
    }
}

// The word must match in case but may have spaces around it: " hq " counts, "HQ" does not. Nor
// does "1", so the number behind a choice is no substitute for its word. Versions 2 and 3 ignore
// the attribute, while "next", though not a number, lets it be read.
INSTANTIATE_TEST_SUITE_P (
    Table, StoredQuality,
    ::testing::Values (
        QualityCase { "version 4 normal", R"(version="4" quality="normal")", bulta::QualityChoice::normal },
        QualityCase { "version 4 hq", R"(version="4" quality="hq")", bulta::QualityChoice::hq },
        QualityCase { "version 4 hq when rendering", R"(version="4" quality="hqrender")", bulta::QualityChoice::hqWhenRendering },
        QualityCase { "version 4 without it", R"(version="4")", bulta::QualityChoice::normal },
        QualityCase { "spaces around it", R"(version="4" quality=" hq ")", bulta::QualityChoice::hq },
        QualityCase { "unknown word", R"(version="4" quality="ultra")", bulta::QualityChoice::normal },
        QualityCase { "another case", R"(version="4" quality="HQ")", bulta::QualityChoice::normal },
        QualityCase { "a number", R"(version="4" quality="1")", bulta::QualityChoice::normal },
        QualityCase { "empty", R"(version="4" quality="")", bulta::QualityChoice::normal },
        QualityCase { "version 3 ignores it", R"(version="3" quality="hq")", bulta::QualityChoice::normal },
        QualityCase { "version 2 ignores it", R"(version="2" quality="hqrender")", bulta::QualityChoice::normal },
        QualityCase { "no version ignores it", R"(quality="hq")", bulta::QualityChoice::normal },
        QualityCase { "a later version: what is known", R"(version="5" quality="hqrender" oversampling="8")",
                      bulta::QualityChoice::hqWhenRendering },
        QualityCase { "a version that is not a number", R"(version="next" quality="hq")", bulta::QualityChoice::hq }),
    [] (const auto& test) {
        return juce::String (test.param.what).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ").replaceCharacter (' ', '_').toStdString();
    });
