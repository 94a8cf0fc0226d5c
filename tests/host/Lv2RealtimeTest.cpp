// BULTA.lv2's run() does not allocate once it is going, whatever the host's
// transport or the parameters' control ports do: position updates every run or only on change, a locate that
// splits a run, a tempo change, a stop, updates out of order. Global operator
// new is replaced in this executable and counted while the plug-in's run()
// is on the calling thread; the plug-in module resolves operator new to this
// executable's (checked below). Allocations through malloc itself are not
// seen here.
#include "Lv2Host.h"
#include "../support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <new>

using bulta::test::allocations;
using bulta::test::counting;

namespace
{
using bultahost::Lv2Event;
using bultahost::Lv2Position;
using bultahost::Lv2Run;

Lv2Event position (uint32_t frame, float speed, int64_t bar, float barBeat, float bpm)
{
    Lv2Position p;
    p.speed = speed;
    p.bar = bar;
    p.barBeat = barBeat;
    p.beatUnit = 4;
    p.beatsPerBar = 4.0f;
    p.beatsPerMinute = bpm;
    Lv2Event e;
    e.frame = frame;
    e.position = p;
    return e;
}

Lv2Event midi (uint32_t frame, uint8_t status, uint8_t note, uint8_t velocity)
{
    Lv2Event e;
    e.frame = frame;
    e.midi = { status, note, velocity };
    return e;
}

TEST (Lv2Realtime, RunDoesNotAllocateWhateverTheTransportDoes)
{
    // The module's calls of operator new land in this executable.
    ASSERT_EQ (dlsym (RTLD_DEFAULT, "_Znwm"), reinterpret_cast<void*> (static_cast<void* (*) (std::size_t)> (&::operator new)));

    constexpr size_t kWarmUp = 8;
    bultahost::Lv2Script script;
    for (size_t i = 0; i < 400; ++i)
    {
        Lv2Run run;
        run.length = i % 3 == 0 ? 256 : 1000;
        if (i == 0)
            run.events.push_back (position (0, 1.0f, 0, 0.0f, 120.0f));
        if (i % 4 == 0)
            run.events.push_back (midi (10, 0x90, 45, 100));
        if (i % 4 == 2)
            run.events.push_back (midi (20, 0x80, 45, 0));
        if (i >= 100 && i < 150)
            run.events.push_back (position (0, 1.0f, (int64_t) i / 4, (float) (i % 4), 120.0f)); // every run
        if (i == 200)
            run.events.push_back (position (100, 1.0f, 40, 2.5f, 120.0f)); // a locate inside the run
        if (i == 220)
            run.events.push_back (position (50, 1.0f, 45, 0.0f, 137.5f)); // a tempo change inside it
        if (i == 260)
            run.events.push_back (position (0, 0.0f, 50, 0.0f, 137.5f)); // stop
        if (i == 280)
            run.events.push_back (position (7, 1.0f, 3, 1.0f, 90.0f)); // restart elsewhere
        // The parameters' control ports moved now and then, as port
        // automation does.
        if (i % 5 == 1)
            run.ports = { { "cutoff", 0.2f + (float) (i % 10) * 0.05f }, { "octave", -(float) (i % 3) }, { "ducksrc", (float) (i % 2) } };
        if (i == 300)
        {
            run.events.push_back (midi (128, 0x90, 36, 127));
            run.events.push_back (position (20, 1.0f, 9, 0.0f, 90.0f)); // out of order
        }
        script.push_back (std::move (run));
    }

    int inRun = 0;
    juce::String error;
    const auto rendered = bultahost::renderLv2 (script, 48000.0, error, [&] (size_t run, bool entering) {
        counting = entering && run >= kWarmUp;
        if (! entering && run >= kWarmUp)
            ++inRun;
    });
    counting = false;
    ASSERT_FALSE (rendered.empty()) << error;
    EXPECT_EQ (inRun, (int) (script.size() - kWarmUp));
    EXPECT_EQ (allocations.load(), 0);
}
} // namespace
