// The header's sound selector with real components: the menu of factory and
// user presets, previous and next, save, rename, delete, import, export and
// A/B, their dialogs from the keyboard, and what bad files and names do.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "processor/Presets.h"
#include "processor/UserPresetFolder.h"
#include "sprak/Ordlista.h"
#include "tests/editor/GuiTest.h"

#include <filesystem>

using guitest::pump;
using sprak::utf8;
namespace presets = bulta::presets;

namespace
{
presets::UserPreset ljud (const juce::String& namn, float cutoff)
{
    presets::UserPreset p { namn, {} };
    std::copy (std::begin (bulta::kPresets[2].values), std::end (bulta::kPresets[2].values), p.values.begin());
    p.values[7] = cutoff; // cutoff
    return p;
}

// Writes bytes as they are (JUCE deletes a file it is asked to fill with none).
bool skriv (const juce::File& fil, const std::string& innehall)
{
    return fil.deleteFile() && fil.create() && (innehall.empty() || fil.replaceWithData (innehall.data(), innehall.size()));
}

// A bad preset file: its name, its bytes and the reason the menu gives.
struct Dalig
{
    const char* fil;
    std::string innehall;
    const char* orsak;
};

juce::KeyPress tangent (int kod, juce::ModifierKeys mods = {})
{
    return juce::KeyPress (kod, mods, 0);
}

struct PresetPanel : ::testing::Test
{
    guitest::Env env;
    // A folder of its own: ctest runs the tests in parallel processes.
    juce::File data = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("bulta-ljud-" + juce::Uuid().toString());
    BultaProcessor processor;
    std::unique_ptr<BultaEditor> editor;

    PresetPanel()
    {
        // Swedish, from a settings folder of its own, unless a test says otherwise.
        env.set ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8());
        env.set ("XDG_CONFIG_HOME", data.getChildFile ("config").getFullPathName().toRawUTF8());
        for (const auto* name : { "LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE" })
            env.set (name, "sv_SE.UTF-8");
        editor = std::make_unique<BultaEditor> (processor);
    }

    ~PresetPanel() override
    {
        editor.reset();
        data.deleteRecursively();
    }

    LjudVal& val() { return editor->panel->ljud; }
    juce::File root() const { return presets::Folder::userRoot(); }
    presets::Folder folder() const { return presets::Folder (root()); }

    void save (const presets::UserPreset& p, const juce::String& under = {})
    {
        auto dir = under.isEmpty() ? root() : root().getChildFile (under);
        ASSERT_TRUE (dir.createDirectory());
        ASSERT_TRUE (dir.getChildFile (presets::Folder::fileNameFor (p.name)).replaceWithText (presets::writePreset (p)));
    }

    float value (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }
    void set (const char* id, float plain)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    // The menu's item texts, in order, with the section headings in [ ].
    std::vector<juce::String> meny()
    {
        std::vector<juce::String> texter;
        for (juce::PopupMenu::MenuItemIterator i (*val().box.getRootMenu(), true); i.next();)
        {
            const auto& item = i.getItem();
            if (item.isSectionHeader)
                texter.push_back ("[" + item.text + "]");
            else if (item.subMenu == nullptr)
                texter.push_back (item.text + (item.isEnabled ? "" : " (off)"));
        }
        return texter;
    }

    int idOf (const juce::String& namn)
    {
        for (int i = 0; i < val().box.getNumItems(); ++i)
            if (val().box.getItemText (i) == namn)
                return val().box.getItemId (i);
        return 0;
    }

    // Answers the open dialog from the keyboard: its field gets Enter or Escape.
    void svara (bool ja, const juce::String& namn = {})
    {
        auto* d = val().dialog.get();
        ASSERT_NE (d, nullptr);
        if (namn.isNotEmpty())
        {
            // As typed or pasted: through the field's own filter.
            d->namnfalt.selectAll();
            d->namnfalt.insertTextAtCaret (namn);
        }
        auto& mottagare = d->namnfalt.isVisible() ? (juce::Component&) d->namnfalt : (juce::Component&) *d;
        mottagare.keyPressed (tangent (ja ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey));
        pump (20); // a text field reports Enter and Escape by a message
    }

    std::vector<juce::String> filer() const
    {
        std::vector<juce::String> f;
        for (const auto& e : juce::RangedDirectoryIterator (root(), true, "*", juce::File::findFiles))
            f.push_back (e.getFile().getRelativePathFrom (root()));
        std::sort (f.begin(), f.end());
        return f;
    }
};
} // namespace

TEST_F (PresetPanel, MenuListsFactoryThenUserPresetsAndNamesTheFilesItCannotRead)
{
    save (ljud ("Bas 10", 0.3f));
    save (ljud ("bas 2", 0.4f));
    save (ljud ("Kort", 0.5f), "Live");
    save (ljud ("Djup", 0.6f), "Live/Natt");

    const Dalig daliga[] {
        { "tom.bultapreset", "", "tom" },
        { "avbruten.bultapreset", "<?xml version=\"1.0\"?>\n<BULTAPRESET version=\"1\" name=\"A\"><PARAM id=\"wave\"", "inte XML eller avbruten" },
        { "inte-xml.bultapreset", "Detta är ingen XML", "inte XML eller avbruten" },
        { "annan.bultapreset", "<?xml version=\"1.0\"?>\n<VST3PRESET/>", "inte ett ljud för BULTA" },
        { "binar.bultapreset", std::string ("\xff\xfe\x00\x01", 4), "inte text" },
    };
    for (const auto& d : daliga)
        ASSERT_TRUE (skriv (root().getChildFile (d.fil), d.innehall));
    // 50 MB, sparse: refused by its size without being read.
    ASSERT_TRUE (root().getChildFile ("stor.bultapreset").create());
    std::filesystem::resize_file (root().getChildFile ("stor.bultapreset").getFullPathName().toStdString(), 50u << 20);

    val().box.showPopup(); // reads the folder as the menu opens
    juce::PopupMenu::dismissAllActiveMenus();
    pump (30);

    std::vector<juce::String> forvantat { "[Fabriksljud]" };
    for (const auto& program : bulta::kPresets)
        forvantat.push_back (utf8 (program.name));
    for (const auto* text : { "[Mina ljud]", "bas 2", "Bas 10", "Kort", "Djup", "[Kunde inte läsas]",
                              "annan.bultapreset: inte ett ljud för BULTA (off)",
                              "avbruten.bultapreset: inte XML eller avbruten (off)", "binar.bultapreset: inte text (off)",
                              "inte-xml.bultapreset: inte XML eller avbruten (off)",
                              "stor.bultapreset: för stor (över 64 kB) (off)", "tom.bultapreset: tom (off)" })
        forvantat.push_back (utf8 (text));
    EXPECT_EQ (meny(), forvantat);

    // Sub-folders are sub-menus, nested as the folders are.
    const auto& rot = *val().box.getRootMenu();
    std::vector<juce::String> undermenyer;
    for (juce::PopupMenu::MenuItemIterator i (rot, true); i.next();)
        if (i.getItem().subMenu != nullptr)
            undermenyer.push_back (i.getItem().text);
    EXPECT_EQ (undermenyer, (std::vector<juce::String> { "Live", "Natt" }));

    // A preset saved by another instance shows up the next time the menu opens.
    save (ljud ("Ny", 0.7f));
    EXPECT_EQ (idOf ("Ny"), 0);
    val().box.showPopup();
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_NE (idOf ("Ny"), 0);
}

TEST_F (PresetPanel, LoadingIsOneUndoStepAndTheMarkShowsAChangedSound)
{
    set ("kicknote", 40.0f);
    set ("tight", 0.8f);
    save (ljud ("Min bas", 0.33f));
    val().lasOm();
    processor.undoManager.clearUndoHistory();
    const auto fore = Inspelning::bild (processor);

    val().box.setSelectedId (idOf ("Min bas"), juce::sendNotificationSync);
    EXPECT_NEAR (value ("cutoff"), 0.33f, 1e-6f);
    EXPECT_EQ (value ("kicknote"), 40.0f); // the instance's own settings stay
    EXPECT_NEAR (value ("tight"), 0.8f, 1e-6f);
    EXPECT_EQ (val().box.getText(), "Min bas");
    EXPECT_EQ (processor.getCurrentProgram(), 0); // the host still sees a factory program

    set ("cutoff", 0.9f);
    pump (80);
    EXPECT_EQ (val().box.getText(), "Min bas *");
    set ("cutoff", 0.33f);
    pump (80);
    EXPECT_EQ (val().box.getText(), "Min bas");

    processor.undoManager.undo();
    EXPECT_EQ (Inspelning::bild (processor), fore);
    EXPECT_FALSE (processor.loadedUserPreset().has_value());
    pump (80);
    EXPECT_EQ (val().box.getText(), utf8 (bulta::kPresets[0].name));
    processor.undoManager.redo();
    EXPECT_EQ (processor.loadedUserPreset()->name, "Min bas");
    EXPECT_FALSE (processor.undoManager.canRedo());

    // Choosing the shown sound again in the menu loads it again, as one step.
    set ("cutoff", 0.9f);
    pump (80);
    EXPECT_EQ (val().box.getText(), "Min bas *");
    val().box.valt (val().box.getSelectedId());
    EXPECT_NEAR (value ("cutoff"), 0.33f, 1e-6f);
    EXPECT_EQ (val().box.getText(), "Min bas");
    processor.undoManager.undo();
    EXPECT_NEAR (value ("cutoff"), 0.9f, 1e-6f);
}

TEST_F (PresetPanel, PreviousAndNextStepThroughTheWholeListAroundItsEnds)
{
    save (ljud ("Alfa", 0.2f));
    save (ljud ("Beta", 0.3f));

    struct Steg
    {
        int riktning;
        const char* visas;
    };
    // From the first factory program: back around to the last user preset,
    // and on through the factory programs into the user presets.
    const auto forsta = bulta::kPresets.front().name, sista = bulta::kPresets.back().name;
    const Steg steg[] { { -1, "Beta" }, { -1, "Alfa" }, { -1, sista }, { 1, "Alfa" }, { 1, "Beta" }, { 1, forsta } };
    for (const auto& s : steg)
    {
        val().steg (s.riktning);
        const auto visas = utf8 (s.visas);
        EXPECT_EQ (val().box.getText(), visas);
    }

    // The keyboard does the same while the editor has the focus.
    EXPECT_TRUE (editor->keyPressed (tangent (juce::KeyPress::pageDownKey)));
    EXPECT_EQ (val().box.getText(), utf8 (bulta::kPresets[1].name));
    EXPECT_TRUE (editor->keyPressed (tangent (juce::KeyPress::pageUpKey)));
    EXPECT_EQ (val().box.getText(), utf8 (bulta::kPresets[0].name));
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // A preset deleted by another instance while shown: the next step
    // leaves it without complaint.
    val().steg (-1);
    ASSERT_TRUE (root().getChildFile ("Beta.bultapreset").deleteFile());
    val().steg (1);
    EXPECT_EQ (val().box.getText(), utf8 (bulta::kPresets[0].name));
    EXPECT_EQ (val().dialog, nullptr);
}

TEST_F (PresetPanel, SavedNamesStayInsideTheFolderAndSurviveTheRoundTrip)
{
    struct Fall
    {
        juce::String skrivet, sparat; // sparat empty: refused, the dialog stays
    };
    const Fall fall[] {
        { "Min bas", "Min bas" },
        { "   runt om   ", "runt om" },
        { "", "" },
        { "     ", "" },
        { juce::String::repeatedString ("x", 300), juce::String::repeatedString ("x", 100) },
        { "a/b\\c", "a/b\\c" },
        { utf8 ("../../utanför"), utf8 ("../../utanför") },
        { "..", ".." },
        { juce::String ("styr") + juce::String::charToString (1) + "\ttecken", "styrtecken" },
        { "CON", "CON" },
        { "nul.txt", "nul.txt" },
        { utf8 ("ÅÄÖ för alla"), utf8 ("ÅÄÖ för alla") },
    };
    for (const auto& f : fall)
    {
        const auto& skrivet = f.skrivet;
        const auto& sparat = f.sparat;
        val().fragaSpara();
        svara (true, skrivet.isEmpty() ? " " : skrivet);
        if (sparat.isEmpty())
        {
            ASSERT_NE (val().dialog, nullptr) << skrivet;
            EXPECT_EQ (val().dialog->text.getText(), "Skriv ett namn.");
            svara (false);
            EXPECT_EQ (val().dialog, nullptr);
            continue;
        }
        EXPECT_EQ (val().dialog, nullptr) << skrivet;
        ASSERT_TRUE (processor.loadedUserPreset().has_value()) << skrivet;
        EXPECT_EQ (processor.loadedUserPreset()->name, sparat);
        EXPECT_EQ (val().box.getText(), sparat);
    }

    // Every file is a direct child of the folder, and each reads back with
    // the name it was saved under.
    const auto lista = folder().list();
    EXPECT_TRUE (lista.problems.empty());
    EXPECT_EQ (lista.entries.size(), 10u);
    for (const auto& e : lista.entries)
    {
        EXPECT_EQ (e.file.getParentDirectory(), root()) << e.file.getFullPathName();
        EXPECT_TRUE (e.folder.isEmpty());
    }
    EXPECT_EQ (data.findChildFiles (juce::File::findFiles, false).size(), 0);
}

TEST_F (PresetPanel, SavingANameThatExistsInAnyCaseAsksFirst)
{
    save (ljud ("Bas", 0.2f));
    const auto fil = root().getChildFile ("Bas.bultapreset");
    const auto innan = fil.loadFileAsString();
    set ("cutoff", 0.77f);

    val().fragaSpara();
    svara (true, "BAS");
    ASSERT_NE (val().dialog, nullptr);
    EXPECT_EQ (val().dialog->getTitle(), utf8 ("Ersätta ljudet?"));
    svara (false); // Escape: nothing is written
    EXPECT_EQ (val().dialog, nullptr);
    EXPECT_EQ (fil.loadFileAsString(), innan);
    EXPECT_FALSE (processor.loadedUserPreset().has_value());

    val().fragaSpara();
    svara (true, "BAS");
    svara (true); // Enter: replace
    EXPECT_EQ (val().dialog, nullptr);
    EXPECT_EQ (filer(), (std::vector<juce::String> { "Bas.bultapreset" }));
    const auto las = presets::Folder::read (fil);
    ASSERT_TRUE (las.preset.has_value());
    EXPECT_NEAR (las.preset->values[7], 0.77f, 1e-6f);
    EXPECT_EQ (processor.loadedUserPreset()->name, "BAS");
}

TEST_F (PresetPanel, RenameAndDeleteAskAndCopeWithAnotherInstance)
{
    save (ljud ("Ett", 0.2f));
    save (ljud ("Tva", 0.3f));
    val().lasOm();
    val().box.setSelectedId (idOf ("Ett"), juce::sendNotificationSync);

    // Rename: to a name taken in another case is refused in the dialog.
    val().fragaBytNamn();
    svara (true, "TVA");
    ASSERT_NE (val().dialog, nullptr);
    EXPECT_TRUE (val().dialog->text.getText().contains ("TVA"));
    svara (true, "Ett nytt");
    EXPECT_EQ (val().dialog, nullptr);
    EXPECT_EQ (filer(), (std::vector<juce::String> { "Ett nytt.bultapreset", "Tva.bultapreset" }));
    EXPECT_EQ (processor.loadedUserPreset()->name, "Ett nytt");
    EXPECT_EQ (val().box.getText(), "Ett nytt");
    // Only the case changes: the same file, the new spelling.
    val().fragaBytNamn();
    svara (true, "ETT NYTT");
    EXPECT_EQ (filer(), (std::vector<juce::String> { "ETT NYTT.bultapreset", "Tva.bultapreset" }));

    // Delete: Escape keeps the file, Enter removes it; the sound stays.
    const auto cutoff = value ("cutoff");
    val().fragaRadera();
    svara (false);
    EXPECT_EQ (filer().size(), 2u);
    val().fragaRadera();
    svara (true);
    EXPECT_EQ (filer(), (std::vector<juce::String> { "Tva.bultapreset" }));
    EXPECT_FALSE (processor.loadedUserPreset().has_value());
    EXPECT_EQ (value ("cutoff"), cutoff);

    // Another instance deletes the preset shown: rename tells so, nothing breaks.
    val().box.setSelectedId (idOf ("Tva"), juce::sendNotificationSync);
    val().fragaBytNamn();
    ASSERT_TRUE (root().getChildFile ("Tva.bultapreset").deleteFile());
    svara (true, "Tre");
    ASSERT_NE (val().dialog, nullptr);
    EXPECT_TRUE (val().dialog->text.getText().contains ("finns inte"));
    svara (true);
    EXPECT_TRUE (filer().empty());

    // Loading an entry whose file went since the menu was read changes nothing.
    save (ljud ("Fyra", 0.9f));
    val().lasOm();
    const auto id = idOf ("Fyra");
    ASSERT_TRUE (root().getChildFile ("Fyra.bultapreset").deleteFile());
    const auto fore = Inspelning::bild (processor);
    val().box.setSelectedId (id, juce::sendNotificationSync);
    EXPECT_EQ (Inspelning::bild (processor), fore);
    ASSERT_NE (val().dialog, nullptr);
    svara (true);
}

TEST_F (PresetPanel, ASaveThatFailsSaysSoAndChangesNothing)
{
    // The maker's folder is a file: the presets folder cannot be made.
    ASSERT_TRUE (data.createDirectory());
    ASSERT_TRUE (root().getParentDirectory().getParentDirectory().replaceWithText (utf8 ("i vägen")));
    val().fragaSpara();
    svara (true, "Min bas");
    ASSERT_NE (val().dialog, nullptr);
    EXPECT_TRUE (val().dialog->text.getText().contains ("Kunde inte spara"));
    EXPECT_TRUE (val().dialog->nejKnapp.getButtonText().isEmpty());
    svara (true);
    EXPECT_EQ (val().dialog, nullptr);
    EXPECT_FALSE (processor.loadedUserPreset().has_value());
}

TEST_F (PresetPanel, ImportTakesAFileInAndExportWritesOneOut)
{
    const auto ute = data.getChildFile ("delat");
    ASSERT_TRUE (ute.createDirectory());

    // Export: the sound heard, under its name, with the extension added.
    set ("cutoff", 0.61f);
    val().exporteraTill (ute.getChildFile ("till en van"));
    const auto export_ = presets::Folder::read (ute.getChildFile ("till en van.bultapreset"));
    ASSERT_TRUE (export_.preset.has_value());
    EXPECT_EQ (export_.preset->values, processor.presetValues());
    EXPECT_EQ (export_.preset->name, utf8 (bulta::kPresets[0].name));

    // Import: bad files are named with their reason and change nothing.
    const Dalig daliga[] {
        { "tom.bultapreset", "", "tom" },
        { "fel.bultapreset", "<?xml version=\"1.0\"?>\n<SOMETHING/>", "inte ett ljud för BULTA" },
    };
    for (const auto& d : daliga)
    {
        const auto fil = ute.getChildFile (d.fil);
        ASSERT_TRUE (skriv (fil, d.innehall));
        const auto fore = Inspelning::bild (processor);
        val().importeraFran (fil);
        ASSERT_NE (val().dialog, nullptr) << d.fil;
        EXPECT_TRUE (val().dialog->text.getText().contains (d.fil));
        EXPECT_TRUE (val().dialog->text.getText().contains (utf8 (d.orsak)));
        svara (true);
        EXPECT_EQ (Inspelning::bild (processor), fore);
        EXPECT_TRUE (filer().empty());
    }
    val().importeraFran (ute.getChildFile ("saknas.bultapreset"));
    EXPECT_TRUE (val().dialog->text.getText().contains (utf8 ("går inte att läsa")));
    svara (true);

    // A good file goes into the folder and is loaded, as one undo step.
    set ("cutoff", 0.2f);
    processor.undoManager.clearUndoHistory();
    val().importeraFran (ute.getChildFile ("till en van.bultapreset"));
    EXPECT_EQ (val().dialog, nullptr);
    EXPECT_EQ (filer(), (std::vector<juce::String> { presets::Folder::fileNameFor (utf8 (bulta::kPresets[0].name)) }));
    EXPECT_NEAR (value ("cutoff"), 0.61f, 1e-6f);
    processor.undoManager.undo();
    EXPECT_NEAR (value ("cutoff"), 0.2f, 1e-6f);
}

TEST_F (PresetPanel, CompareSwitchesBetweenTwoSoundsAndCopiesOneToTheOther)
{
    EXPECT_TRUE (val().knappA.getToggleState());
    set ("cutoff", 0.3f);
    val().knappB.triggerClick();
    pump (30);
    EXPECT_TRUE (val().knappB.getToggleState());
    EXPECT_NEAR (value ("cutoff"), 0.3f, 1e-6f); // B starts as a copy of A
    set ("cutoff", 0.8f);
    set ("kicknote", 45.0f); // not part of a sound: it stays on switching

    val().knappA.triggerClick();
    pump (30);
    EXPECT_NEAR (value ("cutoff"), 0.3f, 1e-6f);
    EXPECT_EQ (value ("kicknote"), 45.0f);
    EXPECT_EQ (val().kopiera.getButtonText(), utf8 ("A → B"));
    val().knappA.triggerClick(); // the heard slot again: nothing happens
    pump (30);
    EXPECT_NEAR (value ("cutoff"), 0.3f, 1e-6f);

    val().vaxlaAB();
    EXPECT_NEAR (value ("cutoff"), 0.8f, 1e-6f);

    // Undo returns to slot A with its sound; redo to B.
    processor.undoManager.undo();
    EXPECT_EQ (processor.compare().active, BultaProcessor::CompareSlot::a);
    EXPECT_NEAR (value ("cutoff"), 0.3f, 1e-6f);
    processor.undoManager.redo();
    EXPECT_EQ (processor.compare().active, BultaProcessor::CompareSlot::b);
    EXPECT_NEAR (value ("cutoff"), 0.8f, 1e-6f);

    // Copy B to A: both slots now hold B's sound.
    val().kopiera.triggerClick();
    pump (30);
    val().vaxlaAB();
    EXPECT_NEAR (value ("cutoff"), 0.8f, 1e-6f);

    // The slots belong to the instance: a new editor shows the same.
    editor = std::make_unique<BultaEditor> (processor);
    EXPECT_TRUE (val().knappA.getToggleState());
}

TEST_F (PresetPanel, ShortcutsActOnlyFromThePanelAndDialogsKeepTheKeys)
{
    const auto ctrl = juce::ModifierKeys::commandModifier;
    EXPECT_TRUE (editor->keyPressed (tangent ('s', ctrl)));
    ASSERT_NE (val().dialog, nullptr);
    EXPECT_EQ (val().dialog->getTitle(), "Spara ljud");
    EXPECT_TRUE (val().dialog->namnfalt.isVisible());

    // Keys pressed in the dialog stay there: no undo, no preset step behind it.
    set ("cutoff", 0.4f);
    EXPECT_TRUE (val().dialog->keyPressed (tangent ('z', ctrl)));
    EXPECT_TRUE (val().dialog->keyPressed (tangent (juce::KeyPress::pageDownKey)));
    EXPECT_FALSE (val().dialog->keyPressed (tangent (juce::KeyPress::tabKey))); // Tab moves the focus
    EXPECT_NEAR (value ("cutoff"), 0.4f, 1e-6f);
    svara (false);
    EXPECT_EQ (val().dialog, nullptr);

    // The actions menu offers rename and delete only for a user preset.
    const auto ingen = val().atgardsMeny();
    std::vector<bool> pa;
    for (juce::PopupMenu::MenuItemIterator i (ingen); i.next();)
        if (i.getItem().itemID != 0)
            pa.push_back (i.getItem().isEnabled);
    EXPECT_EQ (pa, (std::vector<bool> { true, false, false, true, true }));
}

TEST_F (PresetPanel, EveryTextIsInEnglishToo)
{
    const guitest::Language english (true);
    save (ljud ("Min bas", 0.3f));
    ASSERT_TRUE (skriv (root().getChildFile ("tom.bultapreset"), ""));
    editor->byggPanel();
    val().lasOm();
    const auto texter = meny();
    EXPECT_EQ (texter.front(), "[Factory sounds]");
    EXPECT_NE (std::find (texter.begin(), texter.end(), "[My sounds]"), texter.end());
    EXPECT_NE (std::find (texter.begin(), texter.end(), "tom.bultapreset: empty (off)"), texter.end());

    const auto atgarder = val().atgardsMeny();
    for (juce::PopupMenu::MenuItemIterator i (atgarder); i.next();)
        EXPECT_TRUE (i.getItem().text.isEmpty() || sprak::karta().count (i.getItem().text.toStdString()) == 0)
            << i.getItem().text;
    EXPECT_EQ (val().foreg.getTitle(), "Previous sound (Page Up)");

    val().fragaSpara();
    EXPECT_EQ (val().dialog->getTitle(), "Save sound");
    EXPECT_EQ (val().dialog->jaKnapp.getButtonText(), "Save");
    EXPECT_EQ (val().dialog->nejKnapp.getButtonText(), "Cancel");
    svara (true, "  ");
    EXPECT_EQ (val().dialog->text.getText(), "Type a name.");
    svara (false);
}
