// What a faulty or unusual LV2 host may hand BULTA.lv2's run(): an event whose
// size runs past the end of the input sequence, and runs of no samples that
// carry events. Nothing crashes, and events in a run of no samples still act.
#include "Lv2Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using bultahost::Lv2Event;
using bultahost::Lv2Run;
using bultahost::Lv2Script;

Lv2Event note (uint32_t frame, uint8_t status, uint8_t velocity)
{
    Lv2Event e;
    e.frame = frame;
    e.midi = { status, 45, velocity };
    return e;
}

// An event header at frame 0 whose body claims nearly 4 GiB.
std::vector<uint8_t> oversizedEvent()
{
    std::vector<uint8_t> bytes (16, 0);
    const uint32_t size = 0xfffffff0u, type = 1;
    std::memcpy (bytes.data() + 8, &size, sizeof size);
    std::memcpy (bytes.data() + 12, &type, sizeof type);
    return bytes;
}

Lv2Script held (size_t runs)
{
    Lv2Script script (runs, Lv2Run { 256, {}, {} });
    script[0].events.push_back (note (0, 0x90, 100));
    return script;
}

std::vector<float> render (const Lv2Script& script)
{
    juce::String error;
    auto out = bultahost::renderLv2 (script, 48000.0, error);
    EXPECT_FALSE (out.empty()) << error;
    return out;
}

TEST (Lv2HostInput, AnEventRunningPastTheSequenceEndsIt)
{
    auto script = held (40);
    script[5].rawTail = oversizedEvent();
    script[6].events.push_back (note (10, 0x80, 0));
    script[6].rawTail = oversizedEvent();
    const auto out = render (script);
    for (const auto s : out)
        ASSERT_TRUE (std::isfinite (s));

    // The events before the faulty one still act, as without it.
    auto clean = held (40);
    clean[6].events.push_back (note (10, 0x80, 0));
    EXPECT_EQ (out, render (clean));
}

TEST (Lv2HostInput, EventsInARunOfNoSamplesAct)
{
    // A note-off in a run of no samples releases the note just as at the
    // first sample of the next run.
    auto withEmptyRun = held (40);
    withEmptyRun.insert (withEmptyRun.begin() + 10, Lv2Run { 0, { note (0, 0x80, 0) }, {} });
    auto atNextRun = held (40);
    atNextRun[10].events.push_back (note (0, 0x80, 0));
    const auto released = render (atNextRun);
    EXPECT_EQ (render (withEmptyRun), released);
    EXPECT_NE (render (held (40)), released);
}
} // namespace
