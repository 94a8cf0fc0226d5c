// In Debug builds JUCE's assertions and its leak detector report through the
// current juce::Logger (the build turns JUCE_LOG_ASSERTIONS on). This logger
// turns such a report into a failure of the running test; a report after the
// tests have ended (the leak detector speaks at exit) ends the process with a
// failing status, so no assertion goes unseen in CI.
#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdlib>
#include <iostream>

namespace bulta::testing
{
class FailOnJuceAssertion final : public juce::Logger
{
public:
    // Installs the logger for the rest of the process. It is never deleted:
    // it must outlive the leak detector's reports at static destruction.
    static void install()
    {
        static auto* logger = new FailOnJuceAssertion();
        juce::Logger::setCurrentLogger (logger);
    }

    // RUN_ALL_TESTS returned: later reports fail the process itself.
    static void testsEnded() { running = false; }

    // While one lives, JUCE's assertions are expected, not failures: for a
    // test that feeds the hostile input JUCE asserts on in Debug builds (a
    // host's NaN, say) to show that the product survives it.
    struct Expected
    {
        Expected() { ++expected; }
        ~Expected() { --expected; }
        Expected (const Expected&) = delete;
        Expected& operator= (const Expected&) = delete;
    };

private:
    void logMessage (const juce::String& message) override
    {
        const bool assertion = message.startsWith ("JUCE Assertion failure");
        if (assertion && expected > 0)
            return; // the test asked for it; nothing to report
        std::cerr << message << std::endl;
        if (! assertion)
            return;
        if (running)
            ADD_FAILURE() << message;
        else
            std::_Exit (EXIT_FAILURE);
    }

    static inline std::atomic<bool> running { true };
    static inline std::atomic<int> expected { 0 };
};
} // namespace bulta::testing
