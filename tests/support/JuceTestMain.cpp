// GoogleTest entry point for tests that need JUCE's message manager (the
// parameter state, timers, async callbacks) but no display.
#include "FailOnJuceAssertion.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    bulta::testing::FailOnJuceAssertion::install();
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    bulta::testing::FailOnJuceAssertion::testsEnded();
    return result;
}
