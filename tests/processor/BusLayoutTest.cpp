// What a host sees of the processor: identity, buses and the layouts it accepts.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Set = juce::AudioChannelSet;

TEST (ProcessorIdentity, NameMidiTailAndBuses)
{
    // A default-constructed processor is enough here: each expectation reads what a host can query
    // before prepareToPlay.
    BultaProcessor p;
    EXPECT_EQ (p.getName(), "BULTA");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    // isinf also accepts negative infinity, so the sign is checked separately.
    EXPECT_TRUE (std::isinf (p.getTailLengthSeconds()) && p.getTailLengthSeconds() > 0.0);

    // These two must be ASSERTs: getBus returns null for an index that does not exist, and the
    // lines below dereference bus 0 of each direction.
    ASSERT_EQ (p.getBusCount (false), 1);
    ASSERT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabledByDefault());
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Sidechain");
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), Set::stereo());
    // Stereo is only the layout the sidechain takes once enabled; a new instance starts with it
    // off.
    EXPECT_FALSE (p.getBus (true, 0)->isEnabledByDefault());
}

TEST (ProcessorIdentity, SidechainIsAnAuxiliaryInputForVst3Hosts)
{
    BultaProcessor p;
    auto* extensions = p.getVST3ClientExtensions();
    // JUCE's base class returns null here, so the processor has to supply its own extensions
    // object.
    ASSERT_NE (extensions, nullptr);
    // False makes JUCE's VST3 wrapper declare the first input bus as auxiliary; the default, true,
    // would present the sidechain as the main input.
    EXPECT_FALSE (extensions->getPluginHasMainInput());
}

struct LayoutCase
{
    const char* what;
    // Makers, not sets: a table that outlives the tests must hold no JUCE
    // object, or JUCE's leak detector reports it at exit.
    Set (*output)(); // nullptr: the request has no output bus
    Set (*input)();  // nullptr: the request has no input bus
    bool accepted;
};

class BusLayouts : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (BusLayouts, AreAcceptedOrRejected)
{
    const auto& c = GetParam();
    juce::AudioProcessor::BusesLayout layout;
    // A null maker leaves the bus list empty, while Set::disabled adds one bus with zero channels;
    // the table tests both.
    if (c.output != nullptr)
        layout.outputBuses.add (c.output());
    if (c.input != nullptr)
        layout.inputBuses.add (c.input());

    BultaProcessor p;
    // This only asks about the layout and does not apply it.
    EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.what;
}

// Output must be mono or stereo; the sidechain may be absent, disabled, mono or stereo, and need
// not match the output's width. Each rejected row breaks just one side. With no name generator,
// cases are numbered by position: "5.1 out" is /7.
INSTANTIATE_TEST_SUITE_P (
    Table, BusLayouts,
    ::testing::Values (
        LayoutCase { "stereo out, no input bus", Set::stereo, nullptr, true },
        LayoutCase { "mono out, no input bus", Set::mono, nullptr, true },
        LayoutCase { "stereo out, sidechain disabled", Set::stereo, Set::disabled, true },
        LayoutCase { "stereo out, mono sidechain", Set::stereo, Set::mono, true },
        LayoutCase { "stereo out, stereo sidechain", Set::stereo, Set::stereo, true },
        LayoutCase { "mono out, stereo sidechain", Set::mono, Set::stereo, true },
        LayoutCase { "mono out, sidechain disabled", Set::mono, Set::disabled, true },
        LayoutCase { "5.1 out", Set::create5point1, nullptr, false },
        LayoutCase { "LCR out", Set::createLCR, Set::stereo, false },
        LayoutCase { "disabled out", Set::disabled, Set::stereo, false },
        LayoutCase { "no output bus", nullptr, Set::stereo, false },
        LayoutCase { "stereo out, LCR sidechain", Set::stereo, Set::createLCR, false },
        LayoutCase { "stereo out, quad sidechain", Set::stereo, Set::quadraphonic, false }));
} // namespace
