// GoogleTest entry point for tests that build, paint or open components and
// windows. Under a bare X server JUCE provokes X errors whose default handler
// ends the process, so they are ignored here. The whole run uses a temporary
// settings folder and data folder, never the user's own language choice or
// presets.
#include "FailOnJuceAssertion.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    XSetErrorHandler (ignoreXError);
    ::testing::InitGoogleTest (&argc, argv);
    bulta::testing::FailOnJuceAssertion::install();

    const auto settings = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("bulta-test-config", "");
    settings.createDirectory();
    setenv ("XDG_CONFIG_HOME", settings.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", settings.getChildFile ("data").getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    bulta::testing::FailOnJuceAssertion::testsEnded();
    settings.deleteRecursively();
    return result;
}
