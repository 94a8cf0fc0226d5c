#pragma once

#include "editor/Dialogruta.h"
#include "editor/HeaderButton.h"
#include "processor/UserPresetFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class BultaProcessor;

// The header's sound selector: the menu of the factory programs and the
// user's own presets, previous and next, the actions (save, rename, delete,
// import, export) and the A/B comparison. The presets folder is read afresh
// whenever the menu opens or previous/next is pressed, so a preset saved by
// another instance shows up then. Questions are asked in a Dialogruta laid
// over the panel. All values live in the processor; this only shows them.
// Message thread only.
class LjudVal : public juce::Component
{
public:
    // Dialogs cover `yta`, the panel this selector sits on.
    LjudVal (BultaProcessor&, juce::Component& yta);
    ~LjudVal() override;

    // The menu: factory programs by ID 1..8, then the user's presets by
    // kForstaEget + their place in the listing (in sub-menus for
    // sub-folders), then the files that could not be read, disabled.
    struct Box : juce::ComboBox
    {
        std::function<void()> foreOppning;
        std::function<void (int)> valt; // an item chosen in the menu, also the one shown
        void showPopup() override;
    };
    static constexpr int kForstaEget = 1000;
    static constexpr int kForstaProblem = 50000;

    // The actions menu's item IDs.
    enum class Atgard
    {
        spara = 1,
        bytNamn,
        radera,
        importera,
        exportera
    };

    // Reads the folder and rebuilds the menu.
    void lasOm();
    // Shows what the processor has loaded, marked " *" once the sound
    // differs from it (called by the panel's timer).
    void folj();
    // Loads the previous (-1) or next (+1) sound of the whole list, around
    // its ends, as one undo step.
    void steg (int riktning);
    // Loads a menu item as one undo step.
    void ladda (int id);

    juce::PopupMenu atgardsMeny() const;
    void utfor (Atgard);

    // The steps of the actions: each asks in a dialog and reports problems
    // in it.
    void fragaSpara();
    void fragaBytNamn();
    void fragaRadera();
    // Import and export without the file chooser (which ends in these).
    void importeraFran (const juce::File&);
    void exporteraTill (const juce::File&);

    // A/B: switches to the other slot, or copies the heard sound to it; one
    // undo step each.
    void vaxlaAB();
    void kopieraAB();

    bulta::presets::Folder mapp() const;
    const bulta::presets::Folder::Listing& listning() const noexcept { return lista; }
    // The listing's entry of the loaded user preset, if it is in the folder.
    const bulta::presets::Folder::Entry* laddadPost() const;

    void resized() override;

    BultaProcessor& processor;
    Box box;
    HeaderButton foreg { "previous", HeaderButton::Symbol::text };
    HeaderButton nasta { "next", HeaderButton::Symbol::text };
    HeaderButton atgarder { "actions", HeaderButton::Symbol::text };
    HeaderButton knappA { "A", HeaderButton::Symbol::text };
    HeaderButton knappB { "B", HeaderButton::Symbol::text };
    HeaderButton kopiera { "copy", HeaderButton::Symbol::text };
    std::unique_ptr<Dialogruta> dialog; // the question open, if any

private:
    void fraga (const Dialogruta::Fraga&, std::function<void (bool, const juce::String&)>);
    void stangDialog();
    void meddela (const juce::String& titel, const juce::String& text);
    // Asks before replacing the sound of that name; `ersatt` replaces it.
    void fragaErsatt (const juce::String& namn, std::function<void()> ersatt);
    // Tells that a save failed and changed nothing.
    void sparFel (const juce::String& titel, const juce::String& namn);
    void spara (const juce::String& namn, bool ersatt);
    void importera (const bulta::presets::UserPreset&, bool ersatt);
    void visaAtgarder();

    juce::Component& yta;
    bulta::presets::Folder::Listing lista;
    std::unique_ptr<Dialogruta> stangd; // closed from its own callback: freed later
    std::unique_ptr<juce::FileChooser> valjare;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LjudVal)
};
