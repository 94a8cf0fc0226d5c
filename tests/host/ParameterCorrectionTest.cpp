// A host that sends a parameter a value that is not a number sees, a moment
// later, the value BULTA plays in its place, in both formats: the host's own
// display of the parameter does not keep the bad value.
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// What a host does between its own calls: the audio thread renders a block
// (where an LV2 plug-in reports its values) and the message thread runs.
[[maybe_unused]] void letTimePass (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer none;
    plugin.processBlock (buffer, none);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

class HostedCorrection : public ::testing::TestWithParam<const char*>
{
};

INSTANTIATE_TEST_SUITE_P (Formats, HostedCorrection, ::testing::Values ("VST3", "LV2"),
                          [] (const auto& info) { return std::string (info.param); });

TEST_P (HostedCorrection, TheHostShowsTheValuePlayedInsteadOfANaN)
{
#if JUCE_DEBUG
    // A debug build of the plug-in asserts, rightly, on the NaN its range
    // receives; the host corrections are tested in the processor's own tests
    // there.
    GTEST_SKIP() << "the plug-in's debug build asserts on the NaN sent on purpose";
#else
    juce::String error;
    auto* loaded = bultahost::load (GetParam(), error);
    ASSERT_NE (loaded, nullptr) << error;
    auto& plugin = *loaded->instance;
    plugin.prepareToPlay (48000.0, 256);

    for (const int position : { 1, 7, 14 }) // Wave, Cutoff, Output
    {
        auto& parameter = bultahost::parameter (plugin, position);
        SCOPED_TRACE (parameter.getName (64));
        parameter.setValueNotifyingHost (0.25f);
        for (int i = 0; i < 10; ++i)
            letTimePass (plugin);
        const float played = parameter.getValue();
        ASSERT_NEAR (played, 0.25f, 0.01f);

        parameter.setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        for (int i = 0; i < 50 && ! std::isfinite (parameter.getValue()); ++i)
            letTimePass (plugin);
        EXPECT_EQ (parameter.getValue(), played);
    }
    plugin.releaseResources();
#endif
}
} // namespace
