// libFuzzer's start-up hook, shared by the fuzz targets: JUCE stays up until
// the process ends. libFuzzer leaves through exit(), and JUCE's own statics
// must not be torn down before JUCE itself shuts down.
#include "FuzzTarget.h"

#include <juce_events/juce_events.h>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static const auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
    return 0;
}
