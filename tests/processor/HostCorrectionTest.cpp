// A host that sends a parameter an invalid value learns the value the
// parameter put back in its place: not inside the host's own call (plug-in
// wrappers drop changes made there, as this test's host does), but later,
// from the message thread.
#include "processor/PluginProcessor.h"
#include "tests/support/FailOnJuceAssertion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{
// A host's view of the parameters. Like the VST3 wrapper, it ignores changes
// reported while it is itself setting a value.
struct Host final : juce::AudioProcessorListener
{
    bool setting = false;
    std::vector<std::pair<int, float>> told;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (! setting)
            told.emplace_back (index, value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void send (juce::AudioProcessorParameter& p, float normalised)
    {
        setting = true;
        p.setValueNotifyingHost (normalised);
        setting = false;
    }
};

TEST (HostCorrections, TheHostLearnsTheValueAParameterPutBack)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // JUCE's Debug build asserts on a host's NaN before the parameter puts
    // back its last valid value.
    const bulta::testing::FailOnJuceAssertion::Expected hostileInput;

    struct Case
    {
        const char* id;
        float bad; // normalised, as the host sends it
    };
    // Infinities are no case: JUCE clamps them into the range before the
    // parameter sees them.
    for (const auto& c : { Case { "wave", nan }, Case { "decay", nan }, Case { "output", -nan }, Case { "tight", nan } })
    {
        SCOPED_TRACE (c.id);
        BultaProcessor processor;
        Host host;
        processor.addListener (&host);
        bulta::params::HostCorrections corrections (processor.getParameters());
        auto* parameter = processor.apvts.getParameter (c.id);
        ASSERT_NE (parameter, nullptr);
        const int index = parameter->getParameterIndex();

        host.send (*parameter, 0.25f);
        host.send (*parameter, c.bad);
        const float kept = parameter->getValue();
        EXPECT_TRUE (std::isfinite (kept));
        EXPECT_TRUE (host.told.empty()); // the host still shows its bad value

        corrections.tellHost();
        ASSERT_EQ (host.told.size(), 1u);
        EXPECT_EQ (host.told[0].first, index);
        EXPECT_EQ (host.told[0].second, kept);

        // Told once; a valid value from the host needs no correction.
        host.send (*parameter, 0.5f);
        corrections.tellHost();
        EXPECT_EQ (host.told.size(), 1u);
        processor.removeListener (&host);
    }
}
} // namespace
