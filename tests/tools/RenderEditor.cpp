// Renders the editor to PNG, once in Swedish and once in English:
//   render_editor [--setup | --presets] <output folder> [zoom in percent]
// writes editor-sv.png and editor-en.png there, or at a zoom other than 100
// editor-sv-<zoom>.png and editor-en-<zoom>.png. With --setup the MIDI setup
// view is open, with settings away from the defaults, in setup-*.png. With
// --presets a few sounds of a user's own are saved in a temporary data
// folder, one is loaded and changed, slot B of the comparison is heard, and
// sounds-*.png shows the sound menu open above and the actions menu open
// below. The language is chosen
// through a settings file in a temporary folder, as a user's stored choice
// would be; the user's own settings are never touched. Needs an X display
// (run it under xvfb-run).
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "processor/UserPresetFolder.h"
#include "sprak/Sprakval.h"

#include <X11/Xlib.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Under a bare X server JUCE provokes X errors that would otherwise end the process.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

void runMessageLoop (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

enum class Mode
{
    panel,
    setup,
    sounds
};

// Opens a menu inside the editor (not in a window of its own, so that the
// snapshot holds it) under one of its components.
void openMenu (BultaEditor& editor, const juce::PopupMenu& menu, juce::Component& under)
{
    auto shown = menu;
    shown.setLookAndFeel (&editor.panel->lnf);
    shown.showMenuAsync (juce::PopupMenu::Options()
                             .withParentComponent (&editor)
                             .withTargetComponent (&under)
                             .withMinimumWidth (under.getWidth()));
}

// The sound menu as the box shows it when opened: the present sound ticked.
juce::PopupMenu soundMenu (juce::ComboBox& box)
{
    juce::PopupMenu menu;
    for (juce::PopupMenu::MenuItemIterator i (*box.getRootMenu()); i.next();)
    {
        auto item = i.getItem();
        item.isTicked = item.itemID != 0 && item.itemID == box.getSelectedId();
        menu.addItem (item);
    }
    return menu;
}

bool render (BultaProcessor& processor, const char* language, int zoom, Mode mode, const juce::File& png)
{
    sprak::saveSetting ("sprak", language);
    sprak::saveSetting ("zoom", juce::String (zoom));

    BultaEditor editor (processor);
    if (mode == Mode::setup)
        editor.oppnaMidi();
    runMessageLoop (150); // lets the panel's timer feed the meters

    auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    if (mode == Mode::sounds)
    {
        // The sound menu open above, the actions menu open below. The
        // menus show only in an editor on the screen.
        editor.addToDesktop (0);
        editor.setVisible (true);
        editor.toFront (true);
        runMessageLoop (100);
        editor.grabKeyboardFocus();
        auto& ljud = editor.panel->ljud;
        juce::Image both (juce::Image::ARGB, image.getWidth(), image.getHeight() * 2, true);
        juce::Graphics g (both);
        for (const int half : { 0, 1 })
        {
            if (half == 0)
                openMenu (editor, soundMenu (ljud.box), ljud.box);
            else
                openMenu (editor, ljud.atgardsMeny(), ljud.atgarder);
            // A menu closes once no window of the process has the keyboard,
            // which a bare X server may not give: take the picture at once.
            runMessageLoop (5);
            g.drawImageAt (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f), 0, half * image.getHeight());
            juce::PopupMenu::dismissAllActiveMenus();
            runMessageLoop (50);
        }
        image = both;
    }
    png.deleteFile();
    juce::FileOutputStream out (png);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

// A few sounds of a user's own in the data folder, one of them loaded and
// changed, and slot B of the comparison heard.
void makeOwnSounds (BultaProcessor& processor, const juce::File& data)
{
    setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
    const bulta::presets::Folder folder (bulta::presets::Folder::userRoot());
    const auto sound = [] (const char* name, int program, float cutoff) {
        bulta::presets::UserPreset p { juce::String::fromUTF8 (name), {} };
        std::copy (std::begin (bulta::kPresets[(size_t) program].values), std::end (bulta::kPresets[(size_t) program].values),
                   p.values.begin());
        p.values[7] = cutoff;
        return p;
    };
    for (const auto& p : { sound ("Min bas", 2, 0.4f), sound ("Söndagsbas", 1, 0.55f), sound ("Tung 808", 3, 0.3f) })
        folder.save (p, true);
    const bulta::presets::Folder live (bulta::presets::Folder::userRoot().getChildFile ("Live"));
    live.save (sound ("Kort slag", 7, 0.6f), true);

    processor.switchCompareSlot();
    processor.loadUserPreset (sound ("Söndagsbas", 1, 0.55f));
    auto* cutoff = processor.apvts.getParameter ("cutoff");
    cutoff->setValueNotifyingHost (cutoff->convertTo0to1 (0.62f));
}
} // namespace

int main (int argc, char** argv)
{
    auto mode = Mode::panel;
    if (argc > 1 && (juce::String (argv[1]) == "--setup" || juce::String (argv[1]) == "--presets"))
    {
        mode = juce::String (argv[1]) == "--setup" ? Mode::setup : Mode::sounds;
        --argc;
        ++argv;
    }
    const int zoom = argc == 3 ? juce::String (argv[2]).getIntValue() : 100;
    if (argc < 2 || argc > 3 || zoom < BultaEditor::kMinZoom || zoom > BultaEditor::kMaxZoom)
    {
        std::cerr << "usage: render_editor [--setup | --presets] <output folder> [zoom in percent, 75 to 200]\n";
        return 2;
    }

    XSetErrorHandler (ignoreXError);

    const auto config = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("bulta-render-config", "");
    config.createDirectory();
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    folder.createDirectory();

    bool ok = true;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        BultaProcessor processor;
        // A still picture of a playing instrument: some output and some ducking.
        processor.outputLevel = 0.5f;
        processor.duckLevel = 0.35f;
        if (mode == Mode::setup)
            processor.setMidiSettings ({ 12, true, 1, 10 });
        if (mode == Mode::sounds)
            makeOwnSounds (processor, config.getChildFile ("data"));

        for (const auto* language : { "sv", "en" })
        {
            const auto suffix = zoom == 100 ? juce::String() : "-" + juce::String (zoom);
            const auto prefix = mode == Mode::setup ? "setup-" : mode == Mode::sounds ? "sounds-"
                                                                                      : "editor-";
            const auto png = folder.getChildFile (juce::String (prefix) + language + suffix + ".png");
            const bool written = render (processor, language, zoom, mode, png);
            std::cout << (written ? "wrote " : "could not write ") << png.getFullPathName() << "\n";
            ok = ok && written;
        }
    }

    config.deleteRecursively();
    return ok ? 0 : 1;
}
