// Renders the editor to PNG, once in Swedish and once in English:
//   render_editor [--setup] <output folder> [zoom in percent]
// writes editor-sv.png and editor-en.png there, or at a zoom other than 100
// editor-sv-<zoom>.png and editor-en-<zoom>.png. With --setup the MIDI setup
// view is open, with settings away from the defaults, in setup-*.png. The language is chosen
// through a settings file in a temporary folder, as a user's stored choice
// would be; the user's own settings are never touched. Needs an X display
// (run it under xvfb-run).
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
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

bool render (BultaProcessor& processor, const char* language, int zoom, bool setup, const juce::File& png)
{
    sprak::saveSetting ("sprak", language);
    sprak::saveSetting ("zoom", juce::String (zoom));

    BultaEditor editor (processor);
    if (setup)
        editor.oppnaMidi();
    runMessageLoop (150); // lets the panel's timer feed the meters

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    png.deleteFile();
    juce::FileOutputStream out (png);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    const bool setup = argc > 1 && juce::String (argv[1]) == "--setup";
    if (setup)
    {
        --argc;
        ++argv;
    }
    const int zoom = argc == 3 ? juce::String (argv[2]).getIntValue() : 100;
    if (argc < 2 || argc > 3 || zoom < BultaEditor::kMinZoom || zoom > BultaEditor::kMaxZoom)
    {
        std::cerr << "usage: render_editor [--setup] <output folder> [zoom in percent, 75 to 200]\n";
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
        if (setup)
            processor.setMidiSettings ({ 12, true, 1, 10 });

        for (const auto* language : { "sv", "en" })
        {
            const auto suffix = zoom == 100 ? juce::String() : "-" + juce::String (zoom);
            const auto png = folder.getChildFile (juce::String (setup ? "setup-" : "editor-") + language + suffix + ".png");
            const bool written = render (processor, language, zoom, setup, png);
            std::cout << (written ? "wrote " : "could not write ") << png.getFullPathName() << "\n";
            ok = ok && written;
        }
    }

    config.deleteRecursively();
    return ok ? 0 : 1;
}
