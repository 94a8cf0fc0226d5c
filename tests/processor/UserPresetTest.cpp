// User preset files and their folder: the file format and what a reader does
// with bad files, names that must stay inside the folder, and saving that
// never loses a file.
#include "processor/UserPresetFolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <csignal>
#include <filesystem>
#include <map>
#include <sys/resource.h>
#include <thread>

namespace
{
using namespace bulta;
using namespace bulta::presets;

// The juce::String constructor that takes a plain char pointer expects ASCII, so literals with
// letters such as Å or Ö go through here to arrive as the intended characters.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// The twelve values follow the order of kPresetParameterIds and lie inside their ranges, so a
// round trip returns them unclamped. The last one, -3.5, is the output level that
// SavingMakesTheFolderAndAsksBeforeReplacing looks for after a refused save.
UserPreset somePreset (const juce::String& name = "Min bas")
{
    return { name, { -2.0f, 0.25f, 0.5f, 0.9f, 0.66f, 0.1f, 0.2f, 0.75f, 0.6f, 0.4f, 0.33f, -3.5f } };
}

// Passes the byte count along with the pointer, so a NUL inside the text reaches the reader
// instead of ending it. The fallback is the name a preset gets when the file holds no usable one.
ReadResult readText (const std::string& text, const juce::String& fallback = "fil")
{
    return readPreset (text.data(), text.size(), fallback);
}

// Passing rootAttributes replaces the default attributes altogether: a caller that gives only a
// name also drops the version.
std::string presetText (const std::string& params, const std::string& rootAttributes = "version=\"1\" name=\"P\"")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BULTAPRESET " + rootAttributes + ">" + params + "</BULTAPRESET>";
}

float defaultOf (const char* id)
{
    return params::kParameters[params::indexOf (id)].def;
}

// Turns a parameter ID into its index in UserPreset::values, comparing characters rather than
// pointers. An unknown ID gives the array's size, which is one past the last value, so callers may
// index with the result only for IDs that belong to a preset.
std::size_t slot (const char* id)
{
    for (std::size_t i = 0; i < kPresetParameterIds.size(); ++i)
        if (std::string_view (kPresetParameterIds[i]) == id)
            return i;
    return kPresetParameterIds.size();
}

TEST (UserPresetFile, WrittenPresetReadsBackBitForBit)
{
    auto preset = somePreset (utf8 ("Bas för fönster ÅÄÖ ✓"));
    preset.values[slot (ids::cutoff)] = 0.1f + 0.2f; // a float without a short decimal
    const auto text = writePreset (preset);
    const auto bytes = text.toStdString();
    // The fallback "x" differs from the stored name, so the name check below can pass only if the
    // name came out of the text.
    const auto read = readPreset (bytes.data(), bytes.size(), "x");
    ASSERT_TRUE (read.preset.has_value());
    EXPECT_EQ (read.preset->name, preset.name);
    // Comparing the bit patterns catches a writer that rounds away even the last binary digit, and
    // it tells 0 from -0, which a float comparison treats as equal.
    for (std::size_t i = 0; i < preset.values.size(); ++i)
        EXPECT_EQ (std::bit_cast<uint32_t> (read.preset->values[i]), std::bit_cast<uint32_t> (preset.values[i]))
            << kPresetParameterIds[i];
    // Plain text anybody can read: the version and every parameter by ID.
    EXPECT_TRUE (text.contains ("<BULTAPRESET version=\"1\""));
    for (const auto* id : kPresetParameterIds)
        EXPECT_TRUE (text.contains (juce::String ("id=\"") + id + "\"")) << id;
    // The kick note is a parameter of the processor but no part of a preset, so it must not reach
    // the file.
    EXPECT_FALSE (text.contains ("kicknote"));
}

TEST (UserPresetFile, BadFilesAreRefusedWithTheirReason)
{
    struct Case
    {
        const char* what;
        // A std::string with its own length, since one case needs bytes after a NUL.
        std::string bytes;
        ReadError error;
    };
    // Each input is meant to fail for one reason. The truncated one keeps 60 characters: 39 for
    // the declaration and its line break, 13 for the root's name and a space, and 8 for
    // "version=", so it ends inside the root tag. The NUL case counts 14 + 1 + 4 = 19 bytes;
    // without that count the string would stop at the NUL and be a plain root element. The case
    // above the cap is well-formed XML whose padding alone fills the limit, so only its size can
    // refuse it.
    const std::vector<Case> cases {
        { "empty", "", ReadError::empty },
        { "truncated", presetText ("<PARAM id=\"wave\" value=\"0.5\"/>").substr (0, 60), ReadError::notXml },
        { "not XML", "octave=-1 wave=0.5", ReadError::notXml },
        { "another product's", "<?xml version=\"1.0\"?><SOMESYNTH version=\"1\"/>", ReadError::notAPreset },
        { "a prefix on the root", "<x:BULTAPRESET xmlns:x=\"y\" version=\"1\"/>", ReadError::notAPreset },
        { "not UTF-8", "<BULTAPRESET name=\"\xff\xfe\"/>", ReadError::notText },
        { "a NUL inside", std::string ("<BULTAPRESET/>\0<x/>", 19), ReadError::notText },
        { "above the cap", presetText (std::string ((size_t) kMaxFileBytes, ' ')), ReadError::tooLarge },
        // JUCE's parser would loop for ever on an instruction followed by text
        // inside an element (found by fuzzing); such files are refused unread.
        { "an instruction inside", presetText ("<PARAM id=\"wave\" value=\"0.5\"/><?xml version=\"1.0\"?>al"), ReadError::notXml },
        { "an instruction after the root", presetText ("") + "<?x?>", ReadError::notXml },
        { "an unclosed declaration", "<?xml version=\"1.0\" <BULTAPRESET version=\"1\"/>", ReadError::notXml },
    };
    for (const auto& c : cases)
    {
        const auto read = readText (c.bytes);
        EXPECT_FALSE (read.preset.has_value()) << c.what;
        EXPECT_EQ (read.error, c.error) << c.what;
    }
}

TEST (UserPresetFile, ValuesAreReadAsAStateIsRead)
{
    struct Case
    {
        const char* what;
        std::string params;
        const char* id;
        float expected;
    };
    // Text that is not wholly a finite number gives the parameter's default, while a finite number
    // is kept and fitted to the range: 1e9 becomes the cutoff's top of 1, -100 the output's floor
    // of -24. The octave also snaps to whole steps, so -1.4 becomes -1. Of two entries with the
    // same ID the first wins, giving 0.1 and not 0.9. None of these makes the file unreadable.
    const std::vector<Case> cases {
        { "missing", "", ids::cutoff, defaultOf (ids::cutoff) },
        { "NaN", "<PARAM id=\"cutoff\" value=\"nan\"/>", ids::cutoff, defaultOf (ids::cutoff) },
        { "infinite", "<PARAM id=\"cutoff\" value=\"inf\"/>", ids::cutoff, defaultOf (ids::cutoff) },
        { "not a number", "<PARAM id=\"cutoff\" value=\"high\"/>", ids::cutoff, defaultOf (ids::cutoff) },
        { "trailing text", "<PARAM id=\"cutoff\" value=\"0.5x\"/>", ids::cutoff, defaultOf (ids::cutoff) },
        { "above the range", "<PARAM id=\"cutoff\" value=\"1e9\"/>", ids::cutoff, 1.0f },
        { "below the range", "<PARAM id=\"output\" value=\"-100\"/>", ids::output, -24.0f },
        { "octave between steps", "<PARAM id=\"octave\" value=\"-1.4\"/>", ids::octave, -1.0f },
        { "octave below", "<PARAM id=\"octave\" value=\"-7\"/>", ids::octave, -2.0f },
        { "spaces around", "<PARAM id=\"wave\" value=\" 0.25 \"/>", ids::wave, 0.25f },
        { "the first of two", "<PARAM id=\"wave\" value=\"0.1\"/><PARAM id=\"wave\" value=\"0.9\"/>", ids::wave, 0.1f },
    };
    for (const auto& c : cases)
    {
        const auto read = readText (presetText (c.params));
        // ASSERT stops the test here, because the next line dereferences the optional and that is
        // undefined when it is empty.
        ASSERT_TRUE (read.preset.has_value()) << c.what;
        EXPECT_EQ (read.preset->values[slot (c.id)], c.expected) << c.what;
    }
}

TEST (UserPresetFile, ANewerVersionLoadsWhatThisOneKnows)
{
    // A higher version number is no ground for refusal. The unknown parameter, element and
    // attribute are passed over, and the known value beside them is still read.
    const auto read = readText (presetText ("<PARAM id=\"wave\" value=\"0.5\"/><PARAM id=\"shimmer\" value=\"1\"/><CURVE/>",
                                            "version=\"7\" name=\"Framtid\" author=\"x\""));
    ASSERT_TRUE (read.preset.has_value());
    EXPECT_EQ (read.preset->name, "Framtid");
    EXPECT_EQ (read.preset->values[slot (ids::wave)], 0.5f);
}

TEST (UserPresetFile, NameFromTheFileOrTheFallback)
{
    struct Case
    {
        const char* what;
        std::string attributes;
        const char* expected;
    };
    // The character references put a tab, a line feed and a DEL into the parsed attribute. They
    // are removed without a space in their place, so the three letters close up to "abc". A name
    // that is empty after trimming counts as missing and gives way to the fallback.
    const std::vector<Case> cases {
        { "stored", "name=\"Mörk\"", "Mörk" },
        { "missing", "version=\"1\"", "fil" },
        { "only spaces", "name=\"   \"", "fil" },
        { "control characters dropped", "name=\"a&#9;b&#10;c&#127;\"", "abc" },
        { "trimmed", "name=\"  Bas  \"", "Bas" },
    };
    for (const auto& c : cases)
    {
        const auto read = readText (presetText ("", c.attributes));
        ASSERT_TRUE (read.preset.has_value()) << c.what;
        EXPECT_EQ (read.preset->name, juce::String::fromUTF8 (c.expected)) << c.what;
    }
}

TEST (UserPresetNames, CleanedComparedAndMadeIntoSafeFileNames)
{
    EXPECT_TRUE (sameName ("Bas", "BAS"));
    EXPECT_TRUE (sameName (utf8 ("Örfil"), utf8 ("örfil ")));
    // These pairs lie at different distances in Unicode (Ł and ł are 1 apart, Ё and ё 0x50), so
    // adding one fixed offset to capitals would not match them.
    EXPECT_TRUE (sameName (utf8 ("ŁÓDŹ Ÿ ΣΑΣ ЖЁ"), utf8 ("łódź ÿ σασ жё")));
    EXPECT_FALSE (sameName ("Bas 1", "Bas 2"));
    // The multiplication and division signs are 0x20 apart, exactly like À and à, yet they are not
    // a case pair. A fold that shifts the whole Latin-1 block would merge two different names.
    EXPECT_FALSE (sameName (utf8 ("×"), utf8 ("÷")));
    EXPECT_EQ (cleanName (juce::String::repeatedString ("x", 300)).length(), kMaxNameLength);

    struct Case
    {
        const char* name;
        const char* fileName;
    };
    // Separators and characters that Windows forbids each become an underscore, and dots at the
    // start are dropped: "../../etc/passwd" turns into ".._.._etc_passwd" and then
    // "_.._etc_passwd". A name with nothing left, such as "..", becomes a single underscore. CON
    // and NUL are device names on Windows even with an extension after them, hence the underscore
    // in front. Trailing dots and spaces go too, as in "slut. ".
    const std::vector<Case> cases {
        { "Min bas", "Min bas.bultapreset" },
        { "a/b", "a_b.bultapreset" },
        { "a\\b", "a_b.bultapreset" },
        { "..", "_.bultapreset" },
        { "../../etc/passwd", "_.._etc_passwd.bultapreset" },
        { ".dold", "dold.bultapreset" },
        { "CON", "_CON.bultapreset" },
        { "nul.txt", "_nul.txt.bultapreset" },
        { "what? *yes*: \"<|>\"", "what_ _yes__ _____.bultapreset" },
        { "slut. ", "slut.bultapreset" },
        { "Bärs", "Bärs.bultapreset" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Folder::fileNameFor (juce::String::fromUTF8 (c.name)), juce::String::fromUTF8 (c.fileName)) << c.name;

    // "å" takes two bytes in UTF-8, so 300 of them make 600 bytes. File systems commonly limit a
    // name in bytes, so the bound is checked in bytes, and the shortening must leave the extension
    // whole.
    const auto longName = Folder::fileNameFor (juce::String::repeatedString (juce::String::fromUTF8 ("å"), 300));
    EXPECT_LE (longName.getNumBytesAsUTF8(), 140u);
    EXPECT_TRUE (longName.endsWith (".bultapreset"));
}

TEST (UserPresetFolderPlace, FollowsTheXdgRules)
{
    // The variable's value and the home folder are both passed in, so the result does not depend
    // on the environment the test runs in.
    const juce::File home ("/home/anna");
    EXPECT_EQ (Folder::rootFor ("/data", home).getFullPathName(), "/data/Ruvalt AUDIO/BULTA/Presets");
    EXPECT_EQ (Folder::rootFor ("", home).getFullPathName(), "/home/anna/.local/share/Ruvalt AUDIO/BULTA/Presets");
    // A relative XDG_DATA_HOME is invalid and ignored.
    EXPECT_EQ (Folder::rootFor ("data", home).getFullPathName(), "/home/anna/.local/share/Ruvalt AUDIO/BULTA/Presets");
}

// A folder of presets in a fresh temporary folder.
class UserPresetFolder : public ::testing::Test
{
protected:
    // Only picks an unused name in the system's temporary folder; SetUp makes the directory. The
    // three members are initialised in the order they are declared, each from the one before, so
    // that order must stay.
    juce::File base = juce::File::createTempFile ("bulta-presets");
    // Not created here: the first save has to make it, and AMissingFolderListsNothing relies on
    // its absence.
    juce::File root = base.getChildFile ("Presets");
    Folder folder { root };

    void SetUp() override { ASSERT_TRUE (base.createDirectory()); }
    void TearDown() override { base.deleteRecursively(); }

    // Keeps the order in which list() returns the entries, so comparing the result also checks the
    // sorting. A preset in a subfolder appears as "Mina/Djup", with the name stored in the file
    // and not the file's own.
    juce::StringArray listedNames() const
    {
        juce::StringArray names;
        for (const auto& e : folder.list().entries)
            names.add ((e.folder.isEmpty() ? "" : e.folder + "/") + e.preset.name);
        return names;
    }

    juce::StringArray filesInRoot() const
    {
        juce::StringArray names;
        for (const auto& f : root.findChildFiles (juce::File::findFiles, false, "*"))
            names.add (f.getFileName());
        // Directory order is not defined, so the names are sorted, with case counting, to make the
        // comparisons repeatable.
        names.sort (false);
        return names;
    }
};

TEST_F (UserPresetFolder, SavingMakesTheFolderAndAsksBeforeReplacing)
{
    juce::File file;
    ASSERT_EQ (folder.save (somePreset ("Bas"), false, &file), Folder::Outcome::done);
    EXPECT_EQ (file, root.getChildFile ("Bas.bultapreset"));

    // The same name in another case is the same preset.
    auto louder = somePreset ("BAS");
    louder.values[slot (ids::output)] = 6.0f;
    EXPECT_EQ (folder.save (louder, false), Folder::Outcome::exists);
    // The refused save must not have touched the file, so the first preset's -3.5 is still there
    // and not 6.
    EXPECT_EQ (Folder::read (file).preset->values[slot (ids::output)], -3.5f);
    ASSERT_EQ (folder.save (louder, true), Folder::Outcome::done);
    // Replacing keeps the existing file and its spelling, while the name stored inside becomes
    // "BAS". File name and preset name may therefore differ in case.
    EXPECT_EQ (filesInRoot(), juce::StringArray ("Bas.bultapreset"));
    const auto read = Folder::read (file);
    EXPECT_EQ (read.preset->name, "BAS");
    EXPECT_EQ (read.preset->values[slot (ids::output)], 6.0f);

    EXPECT_EQ (folder.save (somePreset (" \t "), false), Folder::Outcome::invalidName);
}

TEST_F (UserPresetFolder, NamesThatMakeOneFileNameKeepTheirOwnFiles)
{
    // All three names turn into "a_b" as a file name, yet they are different presets. Saving must
    // therefore find a free numbered name, even with replacing off, instead of reporting that the
    // preset exists.
    for (const auto* name : { "a/b", "a_b", "a\\b" })
        ASSERT_EQ (folder.save (somePreset (name), false), Folder::Outcome::done) << name;
    // The numbered files sort first because a space comes before a full stop in character order.
    EXPECT_EQ (filesInRoot(), juce::StringArray ({ "a_b (2).bultapreset", "a_b (3).bultapreset", "a_b.bultapreset" }));
    EXPECT_EQ (listedNames(), juce::StringArray ({ "a/b", "a\\b", "a_b" }));
    // Nothing outside the folder.
    EXPECT_EQ (base.findChildFiles (juce::File::findFiles, false, "*").size(), 0);
}

TEST_F (UserPresetFolder, ListsByFolderAndNameAndReportsBadFiles)
{
    // Plain text order would put "Bas 10" before "bas 2"; the list compares the numbers as numbers
    // and ignores case.
    for (const auto* name : { "Bas 10", "bas 2", "Alfa" })
        ASSERT_EQ (folder.save (somePreset (name), false), Folder::Outcome::done);
    // writeTo takes the exact path and makes the missing subfolder. The file name differs from the
    // preset's name on purpose, to show which one is listed.
    ASSERT_EQ (Folder::writeTo (somePreset ("Djup"), root.getChildFile ("Mina/Djupa.bultapreset")), Folder::Outcome::done);
    root.getChildFile ("trasig.bultapreset").replaceWithText ("<BULTAPRESET");
    root.getChildFile ("annan.bultapreset").replaceWithText ("<OTHER/>");
    root.getChildFile ("tom.bultapreset").create();
    // A file with another extension and a hidden preset are neither entries nor problems, even
    // though the hidden one holds a valid preset.
    root.getChildFile ("anteckning.txt").replaceWithText ("not a preset");
    root.getChildFile (utf8 (".gömd.bultapreset")).replaceWithText (writePreset (somePreset (utf8 ("Gömd"))));
    // 50 MB, sparse: refused by its size, never read.
    const auto huge = root.getChildFile ("stor.bultapreset");
    huge.create();
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), 50u << 20);

    EXPECT_EQ (listedNames(), juce::StringArray ({ "Alfa", "bas 2", "Bas 10", "Mina/Djup" }));
    // Keyed by file name, so the check does not depend on the order in which problems are
    // reported.
    std::map<juce::String, ReadError> problems;
    for (const auto& p : folder.list().problems)
        problems[p.file.getFileName()] = p.error;
    EXPECT_EQ (problems, (std::map<juce::String, ReadError> { { "annan.bultapreset", ReadError::notAPreset },
                                                              { "stor.bultapreset", ReadError::tooLarge },
                                                              { "tom.bultapreset", ReadError::empty },
                                                              { "trasig.bultapreset", ReadError::notXml } }));
}

TEST_F (UserPresetFolder, AMissingFolderListsNothing)
{
    EXPECT_TRUE (folder.list().entries.empty());
    EXPECT_TRUE (folder.list().problems.empty());
}

TEST_F (UserPresetFolder, RenameAndDelete)
{
    juce::File bas, alfa;
    ASSERT_EQ (folder.save (somePreset ("Bas"), false, &bas), Folder::Outcome::done);
    ASSERT_EQ (folder.save (somePreset ("Alfa"), false, &alfa), Folder::Outcome::done);

    // Later serves as both source and result of a rename, so it follows the preset to whichever
    // file holds it.
    juce::File renamed;
    ASSERT_EQ (folder.rename (bas, "Ny bas", &renamed), Folder::Outcome::done);
    EXPECT_FALSE (bas.exists());
    EXPECT_EQ (Folder::read (renamed).preset->name, "Ny bas");
    // Only the case changes: the same preset, spelt anew.
    ASSERT_EQ (folder.rename (renamed, "NY BAS", &renamed), Folder::Outcome::done);
    EXPECT_EQ (Folder::read (renamed).preset->name, "NY BAS");

    // Another preset already has this name apart from case, so the rename is refused; the listing
    // below shows that neither refused rename altered anything.
    EXPECT_EQ (folder.rename (renamed, "alfa"), Folder::Outcome::exists);
    EXPECT_EQ (folder.rename (renamed, ""), Folder::Outcome::invalidName);
    EXPECT_EQ (listedNames(), juce::StringArray ({ "Alfa", "NY BAS" }));

    EXPECT_EQ (folder.remove (alfa), Folder::Outcome::done);
    // Deleted meanwhile by another instance.
    EXPECT_EQ (folder.remove (alfa), Folder::Outcome::notFound);
    EXPECT_EQ (folder.rename (alfa, "x"), Folder::Outcome::notFound);
    EXPECT_EQ (listedNames(), juce::StringArray ({ "NY BAS" }));
}

TEST_F (UserPresetFolder, AFailedSaveLeavesTheOldFileAndNoLeftovers)
{
    juce::File file;
    ASSERT_EQ (folder.save (somePreset ("Bas"), false, &file), Folder::Outcome::done);
    const auto before = file.loadFileAsString();

    // A file size limit makes every write beyond 100 bytes fail, as a full
    // disk does (and it binds root too, unlike permissions).
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit (RLIMIT_FSIZE, &old);
    rlimit tight = old;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards without privileges.
    tight.rlim_cur = 100;
    // The signal has to be ignored before this call: by default SIGXFSZ ends the process at the
    // first write past the limit, while ignored it lets that write fail with an error the save can
    // report.
    setrlimit (RLIMIT_FSIZE, &tight);
    auto changed = somePreset ("Bas");
    changed.values[slot (ids::wave)] = 1.0f;
    // One save replaces a file and the other makes a new one. Their outcomes are kept and checked
    // only after the limit is lifted, since it binds every file the process writes, including a
    // test report.
    const auto replaced = folder.save (changed, true);
    const auto other = folder.save (somePreset ("Annan"), false);
    setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_EQ (replaced, Folder::Outcome::failed);
    EXPECT_EQ (other, Folder::Outcome::failed);
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (filesInRoot(), juce::StringArray ("Bas.bultapreset"));
    // Hidden names are searched separately, so a temporary file left behind under a dotted name
    // would show up.
    EXPECT_EQ (root.findChildFiles (juce::File::findFiles, false, ".*").size(), 0);

    // A folder that cannot be made (a file stands in its place).
    const auto blocked = base.getChildFile ("blocked");
    blocked.replaceWithText ("x");
    EXPECT_EQ (Folder (blocked.getChildFile ("Presets")).save (somePreset(), false), Folder::Outcome::failed);
}

TEST_F (UserPresetFolder, TwoInstancesSavingOneNameLeaveOneWholeFile)
{
    auto a = somePreset ("Samma");
    auto b = somePreset ("SAMMA");
    b.values[slot (ids::wave)] = 1.0f;
    // The first save settles the file name. "SAMMA" is the same preset by name, so both threads
    // then replace Samma.bultapreset.
    ASSERT_EQ (folder.save (a, false), Folder::Outcome::done);
    // Each round makes its own Folder, so the two sides share nothing but the disk, as two running
    // instances would.
    std::thread other ([&] {
        for (int i = 0; i < 100; ++i)
            Folder (root).save (b, true);
    });
    for (int i = 0; i < 100; ++i)
    {
        // The other thread may replace the file between this save and the read below. The read
        // succeeds every time only if a replacement appears in one step, never as a half-written
        // or missing file.
        folder.save (a, true);
        // Whatever is there reads whole.
        EXPECT_TRUE (Folder::read (root.getChildFile ("Samma.bultapreset")).preset.has_value());
    }
    // The other thread uses locals of this test and may still be writing, so it must finish before
    // the files are counted.
    other.join();
    EXPECT_EQ (filesInRoot(), juce::StringArray ("Samma.bultapreset"));
}
} // namespace
