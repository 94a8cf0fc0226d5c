/*
 * Shows the factory sounds and the user's own presets in one box, loads what is chosen, and runs
 * the save, rename, delete, import, export and A/B actions. Menu ids carry the choice: program
 * index plus one for a factory sound, kForstaEget plus an index into lista for an own one, so
 * lista and the menu must be rebuilt together, which lasOm does. It ends in folj, which makes the
 * box and the A/B buttons agree with the processor. Loading and A/B changes are wrapped in an
 * Inspelning and can be undone; saving, renaming and deleting are not recorded. Questions go
 * through fraga, which keeps one dialog open at a time.
 */
#include "editor/LjudVal.h"

#include "editor/Inspelning.h"
#include "processor/PluginProcessor.h"
#include "processor/Presets.h"
#include "sprak/Ordlista.h"

#include <map>

namespace presets = bulta::presets;
using sprak::tr;
using sprak::utf8;

namespace
{
// Two characters long: folj cuts the mark off again with dropLastCharacters (2), so the two must
// change together.
constexpr auto kAndradMarke = " *";

// The index is used unchecked: program must lie within kPresets.
juce::String fabriksnamn (int program)
{
    return tr (utf8 (bulta::kPresets[(size_t) program].name));
}

// A text of the word list with a name put in for %1 (and %2).
juce::String med (const char* mall, const juce::String& a, const juce::String& b = {})
{
    // Translated before the names go in, because the lookup key is the template with its
    // placeholders. "Kunde inte ladda ”%1”: %2." with "Bas" and "tom" gives, in Swedish, "Kunde
    // inte ladda ”Bas”: tom."
    return tr (utf8 (mall)).replace ("%1", a).replace ("%2", b);
}

// The texts are fragments without capital or full stop, since they are put after a colon in a
// longer sentence or menu line.
juce::String orsak (presets::ReadError fel)
{
    switch (fel)
    {
        case presets::ReadError::tooLarge:
            return tr (utf8 ("för stor (över 64 kB)"));
        case presets::ReadError::empty:
            return tr ("tom");
        case presets::ReadError::notText:
            return tr ("inte text");
        case presets::ReadError::notXml:
            return tr (utf8 ("inte XML eller avbruten"));
        case presets::ReadError::notAPreset:
            return tr (utf8 ("inte ett ljud för BULTA"));
        case presets::ReadError::unreadable:
            return tr (utf8 ("går inte att läsa"));
    }
    // Reached when fel matches none of the cases. With no default label, a compiler can warn when
    // ReadError gains a value that has no text here.
    return {};
}

// The sub-menu of one folder: its presets, then a sub-menu for each folder
// right below it. Entries come sorted by folder, then by name.
juce::PopupMenu mappMeny (const std::vector<presets::Folder::Entry>& poster, const juce::String& mapp)
{
    juce::PopupMenu meny;
    juce::StringArray undermappar;
    // Each level walks the whole list rather than a filtered one, because an item's id is its
    // index in lista.entries. A shortened list would give ids that load another preset.
    for (size_t i = 0; i < poster.size(); ++i)
    {
        const auto& f = poster[i].folder;
        if (f == mapp)
            meny.addItem (LjudVal::kForstaEget + (int) i, poster[i].preset.name);
        else if (mapp.isEmpty() || f.startsWith (mapp + "/"))
        {
            // The path below mapp. With mapp "Bas" and folder "Bas/Djup/Sub", substring (4) gives
            // "Djup/Sub", and "Djup" becomes the sub-menu. The "/" in the test above keeps a
            // folder "Basar" out of "Bas".
            const auto rest = mapp.isEmpty() ? f : f.substring (mapp.length() + 1);
            // Taking the first part alone gives a folder a sub-menu even when it holds no presets
            // itself but a deeper folder does. Several presets in one folder still add it once.
            undermappar.addIfNotAlreadyThere (rest.upToFirstOccurrenceOf ("/", false, false));
        }
    }
    for (const auto& under : undermappar)
        meny.addSubMenu (under, mappMeny (poster, mapp.isEmpty() ? under : mapp + "/" + under));
    return meny;
}
} // namespace

void LjudVal::Box::showPopup()
{
    // Must come before the root menu is copied below, or the popup would show the list as it was
    // before the folder was read again.
    if (foreOppning)
        foreOppning();
    // juce::ComboBox ignores a choice of the item it shows, but the sound may
    // have changed since that item was loaded: the menu is shown here, and
    // whatever is chosen is loaded. It is drawn inside the plug-in's window.
    auto meny = *getRootMenu();
    // This is 0 when the sound is not in the list. Headers and sub-menu parents have id 0 too, so
    // without the test for 0 below they would be ticked in that case.
    const auto visas = getSelectedId();
    for (juce::PopupMenu::MenuItemIterator i (meny, true); i.next();)
        if (i.getItem().itemID != 0)
            i.getItem().isTicked = i.getItem().itemID == visas;
    // The look-and-feel wants the box's own text label, which ComboBox keeps as its first child.
    // If that child is something else, plain options aimed at the box are used.
    auto* etikett = dynamic_cast<juce::Label*> (getChildComponent (0));
    const auto val = etikett != nullptr ? getLookAndFeel().getOptionsForComboBoxPopupMenu (*this, *etikett)
                                        : juce::PopupMenu::Options().withTargetComponent (this);
    meny.setLookAndFeel (&getLookAndFeel());
    // The answer comes after this method has returned, and the box may be gone by then, hence the
    // SafePointer.
    meny.showMenuAsync (val.withParentComponent (getTopLevelComponent()), [safe = juce::Component::SafePointer<Box> (this)] (int id) {
        if (safe == nullptr)
            return;
        // Needed also when the menu was dismissed (id 0): ComboBox counts its popup as open until
        // hidePopup, and would not open it at the next click.
        safe->hidePopup();
        if (id != 0 && safe->valt)
            safe->valt (id);
    });
}

LjudVal::LjudVal (BultaProcessor& p, juce::Component& y) : processor (p), yta (y)
{
    // The same words serve as tooltip and as the title a screen reader reads, since button texts
    // such as "<" say little. A component that takes no tooltip gets the title alone.
    const auto namnge = [] (juce::Component& c, const juce::String& hjalp) {
        c.setTitle (hjalp);
        if (auto* tips = dynamic_cast<juce::SettableTooltipClient*> (&c))
            tips->setTooltip (hjalp);
    };

    box.setTitle (tr ("Ljud"));
    box.setTooltip (tr (utf8 ("Ljud: fabrikens och dina egna. Pil upp och ner byter.")));
    box.foreOppning = [this] { lasOm(); };
    // Covers changes made in the box without the menu, such as with the arrow keys; a menu choice
    // arrives through valt instead. Code here that sets the box does so without notification, so
    // ladda is not entered again.
    box.onChange = [this] { ladda (box.getSelectedId()); };
    box.valt = [this] (int id) { ladda (id); };

    foreg.setButtonText ("<");
    nasta.setButtonText (">");
    atgarder.setButtonText (utf8 ("…"));
    knappA.setButtonText ("A");
    knappB.setButtonText ("B");
    namnge (foreg, tr (utf8 ("Föregående ljud (Page Up)")));
    namnge (nasta, tr (utf8 ("Nästa ljud (Page Down)")));
    namnge (atgarder, tr (utf8 ("Spara, byt namn, radera, importera och exportera ljud")));
    namnge (knappA, tr (utf8 ("Jämför två ljud: A")));
    namnge (knappB, tr (utf8 ("Jämför två ljud: B")));
    namnge (kopiera, tr (utf8 ("Kopiera ljudet som hörs till den andra platsen")));

    foreg.onClick = [this] { steg (-1); };
    nasta.onClick = [this] { steg (1); };
    atgarder.onClick = [this] { visaAtgarder(); };
    // switchCompareSlot takes no target, it just switches. Without this test, pressing A while A
    // is heard would go to B.
    knappA.onClick = [this] {
        if (processor.compare().active != BultaProcessor::CompareSlot::a)
            vaxlaAB();
    };
    knappB.onClick = [this] {
        if (processor.compare().active != BultaProcessor::CompareSlot::b)
            vaxlaAB();
    };
    kopiera.onClick = [this] { kopieraAB(); };

    for (auto* c : std::initializer_list<juce::Component*> { &knappA, &knappB, &kopiera, &atgarder, &foreg, &box, &nasta })
        addAndMakeVisible (c);

    // Also sets the A/B buttons and the copy button's text, through folj, so it comes after the
    // set-up above.
    lasOm();
}

// The dialog is owned here but is a child of yta, so yta must still exist when this runs. Its
// answer holds a pointer to this selector and must not stay on the panel after it.
LjudVal::~LjudVal()
{
    if (dialog != nullptr)
        yta.removeChildComponent (dialog.get());
}

presets::Folder LjudVal::mapp() const
{
    return presets::Folder (presets::Folder::userRoot());
}

// Replaces lista, so a pointer from laddadPost or an id taken earlier is no longer valid after
// this call.
void LjudVal::lasOm()
{
    lista = mapp().list();

    // Clears the selection too; folj sets it again at the end.
    box.clear (juce::dontSendNotification);
    auto& meny = *box.getRootMenu();
    meny.addSectionHeader (tr ("Fabriksljud"));
    // Ids start at 1 because ComboBox uses 0 for no selection. Program 0 gets id 1, and ladda
    // subtracts the 1 again.
    for (int i = 0; i < (int) bulta::kPresets.size(); ++i)
        box.addItem (fabriksnamn (i), i + 1);

    if (! lista.entries.empty())
    {
        meny.addSectionHeader (tr ("Mina ljud"));
        const auto egna = mappMeny (lista.entries, {});
        // Not recursive on purpose: a sub-menu travels inside its parent item, so going through
        // the nested items as well would list them twice.
        for (juce::PopupMenu::MenuItemIterator i (egna); i.next();)
            meny.addItem (i.getItem());
    }

    if (! lista.problems.empty())
    {
        meny.addSectionHeader (tr (utf8 ("Kunde inte läsas")));
        for (size_t i = 0; i < lista.problems.size(); ++i)
        {
            const auto& problem = lista.problems[i];
            // Disabled, so it cannot be chosen: it just tells which file was left out and why.
            meny.addItem (kForstaProblem + (int) i,
                          problem.file.getRelativePathFrom (mapp().root())
                              + ": " + orsak (problem.error),
                          false);
        }
    }
    folj();
}

// Null when the sound comes from no user preset, or from one that is not in lista. The pointer
// goes into lista and holds until the next lasOm.
const presets::Folder::Entry* LjudVal::laddadPost() const
{
    const auto laddad = processor.loadedUserPreset();
    if (! laddad)
        return nullptr;
    // The match is by name alone, whatever the folder, and the first one in list order wins.
    for (const auto& post : lista.entries)
        if (presets::sameName (post.preset.name, laddad->name))
            return &post;
    return nullptr;
}

void LjudVal::folj()
{
    const auto laddad = processor.loadedUserPreset();
    // Stays 0 for a user preset whose file is not in the list. The box then shows the name as
    // plain text, with no item selected.
    int id = 0;
    juce::String namn;
    if (laddad)
    {
        namn = laddad->name;
        // The distance from the first entry is the index: the third entry gives 2, so the id is
        // kForstaEget + 2, as mappMeny numbered it.
        if (const auto* post = laddadPost())
            id = kForstaEget + (int) (post - lista.entries.data());
    }
    else
    {
        const auto program = juce::jlimit (0, (int) bulta::kPresets.size() - 1, processor.getCurrentProgram());
        id = program + 1;
        namn = fabriksnamn (program);
    }
    const auto visas = namn + (processor.soundChanged() ? kAndradMarke : "");

    if (box.getSelectedId() != id || box.getText() != visas)
    {
        // Only the shown item carries the mark: the others keep their names.
        for (int i = 0; i < box.getNumItems(); ++i)
            if (const auto annan = box.getItemId (i); annan != id && box.getItemText (i).endsWith (kAndradMarke))
                box.changeItemText (annan, box.getItemText (i).dropLastCharacters (2));
        if (id != 0)
        {
            // The item's text is changed before it is selected, since selecting copies that text
            // to the box. The mark has to be in both: ComboBox::getSelectedId returns 0 when the
            // shown text differs from the item's, and steg would lose its place.
            box.changeItemText (id, visas);
            box.setSelectedId (id, juce::dontSendNotification);
        }
        else
            box.setText (visas, juce::dontSendNotification);
    }

    const bool a = processor.compare().active == BultaProcessor::CompareSlot::a;
    knappA.setToggleState (a, juce::dontSendNotification);
    knappB.setToggleState (! a, juce::dontSendNotification);
    kopiera.setButtonText (utf8 (a ? "A → B" : "B → A"));
}

// Id 3 loads program 2, and kForstaEget + 2 the third own preset. An id outside both ranges, such
// as 0, loads nothing and just refreshes the box.
void LjudVal::ladda (int id)
{
    if (id >= 1 && id <= (int) bulta::kPresets.size())
    {
        // Must be made before the change, as its constructor copies the state to return to. klar
        // compares afterwards and adds no step if nothing differs.
        const Inspelning steg (processor);
        processor.setCurrentProgram (id - 1);
        steg.klar();
    }
    else if (const auto i = (size_t) (id - kForstaEget); id >= kForstaEget && i < lista.entries.size())
    {
        // The file is read again: another instance may have changed or
        // deleted it since the menu was read.
        const auto post = lista.entries[i];
        const auto las = presets::Folder::read (post.file);
        if (! las.preset)
            meddela (tr ("Ladda ljud"), med ("Kunde inte ladda ”%1”: %2.", post.preset.name, orsak (las.error)));
        else
        {
            const Inspelning steg (processor);
            processor.loadUserPreset (*las.preset);
            steg.klar();
        }
    }
    // Runs after a failed read too: the arrow keys or steg have by then moved the box to the new
    // item, and this puts it back on the sound that is still loaded.
    folj();
}

void LjudVal::steg (int riktning)
{
    // Reads the folder again and selects the loaded sound, so the ids below and the box's
    // selection belong to the same list.
    lasOm();
    std::vector<int> ids;
    for (int i = 0; i < (int) bulta::kPresets.size(); ++i)
        ids.push_back (i + 1);
    for (int i = 0; i < (int) lista.entries.size(); ++i)
        ids.push_back (kForstaEget + i);

    const auto n = (int) ids.size();
    const auto hit = std::find (ids.begin(), ids.end(), box.getSelectedId());
    // A sound not in the list (a preset deleted since) steps from the list's ends.
    const auto nu = hit != ids.end() ? (int) (hit - ids.begin()) : (riktning > 0 ? -1 : n);
    // Wraps at both ends. With n = 10, stepping on from 9 gives 10 % 10 = 0; stepping back from 0
    // gives -1 % 10 = -1, and adding n makes it 9. From outside the list, -1 goes forward to 0 and
    // n goes back to 9.
    const auto dit = ((nu + riktning) % n + n) % n;
    // Silent, because ladda is called on the next line; a notification would load the sound a
    // second time through onChange.
    box.setSelectedId (ids[(size_t) dit], juce::dontSendNotification);
    ladda (ids[(size_t) dit]);
}

juce::PopupMenu LjudVal::atgardsMeny() const
{
    // Rename and delete act on the loaded preset's file, so they are dimmed for a factory sound
    // and for a preset no longer in the folder.
    const bool eget = laddadPost() != nullptr;
    juce::PopupMenu meny;
    meny.addItem ((int) Atgard::spara, tr (utf8 ("Spara ljud…")));
    meny.addItem ((int) Atgard::bytNamn, tr (utf8 ("Byt namn…")), eget);
    meny.addItem ((int) Atgard::radera, tr (utf8 ("Radera…")), eget);
    meny.addSeparator();
    meny.addItem ((int) Atgard::importera, tr (utf8 ("Importera…")));
    meny.addItem ((int) Atgard::exportera, tr (utf8 ("Exportera…")));
    return meny;
}

void LjudVal::visaAtgarder()
{
    // Comes first so that the items are enabled according to what the folder holds now.
    lasOm();
    auto meny = atgardsMeny();
    meny.setLookAndFeel (&getLookAndFeel());
    // Inside the plug-in's window: a menu window of its own would take the X
    // keyboard focus when clicked, and the dialog an item opens would not get
    // it back.
    meny.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&atgarder).withParentComponent (getTopLevelComponent()),
                        [safe = juce::Component::SafePointer<LjudVal> (this)] (int val) {
                            // A dismissed menu gives 0, which is no Atgard.
                            if (safe != nullptr && val > 0)
                                safe->utfor ((Atgard) val);
                        });
}

void LjudVal::utfor (Atgard atgard)
{
    const auto safe = juce::Component::SafePointer<LjudVal> (this);
    switch (atgard)
    {
        case Atgard::spara:
            fragaSpara();
            break;
        case Atgard::bytNamn:
            fragaBytNamn();
            break;
        case Atgard::radera:
            fragaRadera();
            break;
        case Atgard::importera:
            // Kept in a member because the chooser must live until its answer comes. Opening
            // another one replaces it.
            valjare = std::make_unique<juce::FileChooser> (tr ("Importera ljud"), juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                           juce::String ("*") + presets::kFileExtension);
            valjare->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [safe] (const juce::FileChooser& v) {
                                      // Cancelling gives an empty File.
                                      if (safe != nullptr && v.getResult() != juce::File())
                                          safe->importeraFran (v.getResult());
                                  });
            break;
        case Atgard::exportera:
        {
            const auto namn = processor.loadedUserPreset() ? processor.loadedUserPreset()->name
                                                           : fabriksnamn (processor.getCurrentProgram());
            valjare = std::make_unique<juce::FileChooser> (
                tr ("Exportera ljud"),
                juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (presets::Folder::fileNameFor (namn)),
                juce::String ("*") + presets::kFileExtension);
            valjare->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                      | juce::FileBrowserComponent::warnAboutOverwriting,
                                  [safe] (const juce::FileChooser& v) {
                                      if (safe != nullptr && v.getResult() != juce::File())
                                          safe->exporteraTill (v.getResult());
                                  });
            break;
        }
    }
}

void LjudVal::fraga (const Dialogruta::Fraga& f, std::function<void (bool, const juce::String&)> svar)
{
    // An earlier question is set aside, not deleted at once, since fraga may be called from that
    // dialog's own answer.
    stangDialog();
    dialog = std::make_unique<Dialogruta> (f, std::move (svar));
    yta.addAndMakeVisible (*dialog);
    dialog->setBounds (yta.getLocalBounds());
    // Last, because taFokus does nothing until the dialog is showing.
    dialog->taFokus();
}

// The closed dialog is kept in stangd until the next close, which deletes it. An answer may
// therefore close its own dialog and open another, but must not close that one as well, or the
// dialog still running its answer would be deleted.
void LjudVal::stangDialog()
{
    if (dialog == nullptr)
        return;
    // Asked before the removal, as a dialog taken off the panel has lost the focus. The box then
    // gets the keyboard only if the dialog had it.
    const bool fokus = dialog->hasKeyboardFocus (true);
    yta.removeChildComponent (dialog.get());
    // It may be closing from its own button: it goes at the next close or
    // with this selector.
    stangd = std::move (dialog);
    if (fokus && box.isShowing())
        box.grabKeyboardFocus();
}

void LjudVal::meddela (const juce::String& titel, const juce::String& text)
{
    // The empty last text means no second button; Enter, Escape and the button all close the
    // notice.
    fraga ({ titel, text, false, {}, "OK", {} }, [this] (bool, const juce::String&) { stangDialog(); });
}

void LjudVal::fragaErsatt (const juce::String& namn, std::function<void()> ersatt)
{
    fraga ({ tr (utf8 ("Ersätta ljudet?")), med ("Det finns redan ett ljud som heter ”%1”. Ersätta det?", namn), false, {}, tr (utf8 ("Ersätt")), tr ("Avbryt") },
           [this, ersatt = std::move (ersatt)] (bool ja, const juce::String&) {
               // The dialog is not closed here: ersatt runs spara or importera again, and their
               // outcome closes it or puts another in its place.
               if (ja)
                   ersatt();
               else
                   stangDialog();
           });
}

void LjudVal::sparFel (const juce::String& titel, const juce::String& namn)
{
    meddela (titel, med ("Kunde inte spara ”%1”: mappen går inte att skriva till eller disken är full. Inget har ändrats.", namn));
}

void LjudVal::fragaSpara()
{
    const auto laddad = processor.loadedUserPreset();
    fraga ({ tr ("Spara ljud"), tr (utf8 ("Namnet visas i menyn i varje BULTA, i alla värdar.")), true,
             laddad ? laddad->name : juce::String(), tr ("Spara"), tr ("Avbryt") },
           [this] (bool ja, const juce::String& namn) {
               // Asks without permission to replace first; a name that is taken comes back as
               // exists and leads to the replace question.
               if (ja)
                   spara (namn, false);
               else
                   stangDialog();
           });
}

void LjudVal::spara (const juce::String& namn, bool ersatt)
{
    const auto rent = presets::cleanName (namn);
    if (rent.isEmpty())
    {
        if (dialog != nullptr)
            dialog->visaFel (tr ("Skriv ett namn."));
        return;
    }

    // Read anew on each call, so after the replace question it is the sound as it is then that
    // gets saved, not as it was at the first try.
    const presets::UserPreset ljud { rent, processor.presetValues() };
    switch (mapp().save (ljud, ersatt))
    {
        case presets::Folder::Outcome::done:
            stangDialog();
            // Before lasOm, whose folj reads the loaded preset to pick the item to show. The
            // values are already in place, so nothing is loaded.
            processor.rememberUserPreset (ljud);
            lasOm();
            break;
        case presets::Folder::Outcome::exists:
            // rent is captured by value, as the answer comes long after this call has returned.
            fragaErsatt (rent, [this, rent] { spara (rent, true); });
            break;
        case presets::Folder::Outcome::invalidName:
            if (dialog != nullptr)
                dialog->visaFel (tr (utf8 ("Det namnet går inte att använda.")));
            break;
        case presets::Folder::Outcome::notFound:
        case presets::Folder::Outcome::failed:
            sparFel (tr ("Spara ljud"), rent);
            break;
    }
}

void LjudVal::fragaBytNamn()
{
    lasOm();
    const auto* post = laddadPost();
    if (post == nullptr)
        return;
    // Copied, because post points into lista, which may be rebuilt before the user answers.
    const auto fil = post->file;
    const auto gammalt = post->preset.name;
    fraga ({ tr ("Byt namn"), med ("Nytt namn för ”%1”:", gammalt), true, gammalt, tr ("Byt namn"), tr ("Avbryt") },
           [this, fil, gammalt] (bool ja, const juce::String& namn) {
               if (! ja)
                   return stangDialog();
               const auto rent = presets::cleanName (namn);
               if (rent.isEmpty())
                   return dialog->visaFel (tr ("Skriv ett namn."));
               // An exact comparison, so a change from "bas" to "Bas" still goes on to rename.
               if (rent == gammalt)
                   return stangDialog();

               switch (mapp().rename (fil, rent))
               {
                   case presets::Folder::Outcome::done:
                       stangDialog();
                       // The sound may come from another preset by the time of the answer; the
                       // name is changed only if it still comes from the renamed one.
                       if (auto laddad = processor.loadedUserPreset(); laddad && presets::sameName (laddad->name, gammalt))
                       {
                           laddad->name = rent;
                           processor.rememberUserPreset (laddad);
                       }
                       lasOm();
                       break;
                   case presets::Folder::Outcome::exists:
                       dialog->visaFel (med ("Det finns redan ett ljud som heter ”%1”.", rent));
                       break;
                   case presets::Folder::Outcome::invalidName:
                       dialog->visaFel (tr (utf8 ("Det namnet går inte att använda.")));
                       break;
                   case presets::Folder::Outcome::notFound:
                       // The notice takes the place of the rename dialog, since no new name could
                       // help; the list is then read again to drop the entry.
                       meddela (tr ("Byt namn"), med ("”%1” finns inte längre: det har raderats någon annanstans.", gammalt));
                       lasOm();
                       break;
                   case presets::Folder::Outcome::failed:
                       meddela (tr ("Byt namn"), med ("Kunde inte byta namn på ”%1”. Inget har ändrats.", gammalt));
                       break;
               }
           });
}

void LjudVal::fragaRadera()
{
    lasOm();
    const auto* post = laddadPost();
    if (post == nullptr)
        return;
    const auto fil = post->file;
    const auto namn = post->preset.name;
    fraga ({ tr ("Radera ljud"), med ("Radera ”%1”? Filen tas bort och det går inte att ångra.", namn), false, {}, tr ("Radera"), tr ("Avbryt") },
           [this, fil, namn] (bool ja, const juce::String&) {
               if (! ja)
                   return stangDialog();
               const auto utfall = mapp().remove (fil);
               if (utfall == presets::Folder::Outcome::failed)
                   return meddela (tr ("Radera ljud"), med ("Kunde inte radera ”%1”. Inget har ändrats.", namn));

               // Gone, by this or by another instance: the sound stays, but
               // no longer comes from a preset.
               stangDialog();
               // Must come before lasOm, or folj would find no entry for the loaded name and go on
               // showing the deleted preset as plain text.
               if (const auto laddad = processor.loadedUserPreset(); laddad && presets::sameName (laddad->name, namn))
                   processor.rememberUserPreset (std::nullopt);
               lasOm();
           });
}

void LjudVal::importeraFran (const juce::File& fil)
{
    // Read fully before anything is saved or loaded, so an unreadable file leaves both the folder
    // and the sound as they were.
    const auto las = presets::Folder::read (fil);
    if (! las.preset)
        return meddela (tr ("Importera ljud"), med ("Kunde inte importera ”%1”: %2.", fil.getFileName(), orsak (las.error)));
    importera (*las.preset, false);
}

void LjudVal::importera (const presets::UserPreset& ljud, bool ersatt)
{
    switch (mapp().save (ljud, ersatt))
    {
        case presets::Folder::Outcome::done:
        {
            stangDialog();
            // Covers the loading alone: undo brings the former sound back, but the imported file
            // stays in the folder.
            const Inspelning steg (processor);
            processor.loadUserPreset (ljud);
            steg.klar();
            lasOm();
            break;
        }
        case presets::Folder::Outcome::exists:
            // Captures a copy of ljud: the reference may no longer be valid when the user answers.
            fragaErsatt (ljud.name, [this, ljud] { importera (ljud, true); });
            break;
        // Unlike in spara, a bad name ends in a notice, as there is no name field to correct it
        // in.
        case presets::Folder::Outcome::invalidName:
        case presets::Folder::Outcome::notFound:
        case presets::Folder::Outcome::failed:
            sparFel (tr ("Importera ljud"), ljud.name);
            break;
    }
}

void LjudVal::exporteraTill (const juce::File& valt)
{
    // A missing extension is added and a different one replaced.
    const auto fil = valt.hasFileExtension (presets::kFileExtension) ? valt : valt.withFileExtension (presets::kFileExtension);
    const auto laddad = processor.loadedUserPreset();
    // Takes the processor's values at this moment under the name the sound came from. The export
    // does not change which preset counts as loaded.
    const presets::UserPreset ljud { laddad ? laddad->name : fabriksnamn (processor.getCurrentProgram()),
                                     processor.presetValues() };
    if (presets::Folder::writeTo (ljud, fil) != presets::Folder::Outcome::done)
        meddela (tr ("Exportera ljud"), med ("Kunde inte skriva ”%1”.", fil.getFullPathName()));
}

void LjudVal::vaxlaAB()
{
    // Inspelning also keeps the comparison state, so one undo returns both the slot and the
    // values.
    const Inspelning steg (processor);
    processor.switchCompareSlot();
    steg.klar();
    folj();
}

void LjudVal::kopieraAB()
{
    // If the copy changes no parameter, klar still adds a step as long as the comparison state
    // differs.
    const Inspelning steg (processor);
    processor.copyToOtherSlot();
    steg.klar();
    folj();
}

void LjudVal::resized()
{
    const auto h = getHeight();
    // Centres a 14 pixel high control: with h = 24 it starts at y = 5.
    const auto liten = [h] (int x, int w) { return juce::Rectangle<int> (x, (h - 14) / 2, w, 14); };
    knappA.setBounds (liten (0, 20));
    knappB.setBounds (liten (22, 20));
    kopiera.setBounds (liten (46, 40));
    atgarder.setBounds (liten (96, 24));
    foreg.setBounds (liten (128, 18));
    // The 172 is the 150 to the left plus 22 for the next button and its gap. At width 400 the box
    // spans 150 to 378 and the button 382 to 400. Below 172 the box gets width 0 rather than a
    // negative one.
    box.setBounds (150, 0, juce::jmax (0, getWidth() - 172), h);
    nasta.setBounds (liten (getWidth() - 18, 18));
}
