// The audio thread neither allocates nor locks: global operator new/delete
// and pthread_mutex_lock are replaced in this executable and counted while
// processBlock runs, on the calling thread only (JUCE's own threads may
// allocate meanwhile).
#include "ProcessorHarness.h"
#include "../support/CountingAllocator.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <iterator>
#include <new>
#include <pthread.h>

namespace
{
using bulta::test::allocations;
using bulta::test::counting;
std::atomic<int> locks { 0 };

struct Counting
{
    Counting()
    {
        allocations = 0;
        locks = 0;
        counting = true;
    }
    ~Counting() { counting = false; }
};
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    using Lock = int (*) (pthread_mutex_t*);
    static const auto real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (counting)
        locks.fetch_add (1, std::memory_order_relaxed);
    return real (m);
}

using namespace bulta::test;

TEST (Realtime, ProcessBlockNeitherAllocatesNorLocks)
{
    Harness h (48000.0, 512);
    h.playTransport (true);
    h.transport.bpm = 600.0; // many beat kicks
    const auto sidechain = kickHits ({ 10, 2000, 9000 }, 20000);

    for (const int block : { 512, 1, 64, 3000, 20000 }) // the last two beyond the prepared size
    {
        SCOPED_TRACE (block);
        juce::AudioBuffer<float> buffer (2, block);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, sidechain.data(), block);
        juce::MidiBuffer midi;
        const std::uint8_t events[][3] { { 0x90, 40, 100 }, { 0xb0, 64, 127 }, { 0x90, 43, 90 }, { 0xe0, 0, 0x60 }, { 0x80, 40, 0 }, { 0x90, 36, 127 }, { 0xb0, 7, 100 }, { 0xb0, 64, 0 }, { 0xb0, 123, 0 }, { 0xb0, 121, 0 }, { 0x90, 45, 80 } };
        constexpr int count = (int) std::size (events);
        for (int i = 0; i < count; ++i)
            midi.addEvent (events[i], 3, (i * block) / count);
        const std::uint8_t programChange[2] { 0xc0, 3 };
        midi.addEvent (programChange, 2, 0);

        {
            const Counting scope;
            h.proc->processBlock (buffer, midi);
            h.proc->processBlockBypassed (buffer, midi);
        }
        EXPECT_EQ (allocations.load(), 0);
        EXPECT_EQ (locks.load(), 0);
    }
}

// The quality switched at every block for a thousand blocks, between each
// choice and with the host going offline and back, while notes start, glide
// and the stress saturation works: nothing allocated or locked, every sample
// finite and within +-1.
TEST (Realtime, SwitchingTheQualityEveryBlockNeitherAllocatesNorLocks)
{
    Harness h (48000.0, 64);
    h.set ("stress", 1.0f);
    h.set ("flask", 1.0f);
    h.set ("wave", 1.0f);
    constexpr bulta::QualityChoice choices[] { bulta::QualityChoice::hq, bulta::QualityChoice::normal,
                                               bulta::QualityChoice::hqWhenRendering };
    juce::AudioBuffer<float> buffer (2, 64);
    for (int block = 0; block < 1000; ++block)
    {
        h.proc->setQualityChoice (choices[block % 3]);
        h.proc->setNonRealtime (block % 7 < 3);
        juce::MidiBuffer midi;
        const std::uint8_t note[3] { 0x90, static_cast<std::uint8_t> (40 + block % 12), 100 };
        if (block % 5 == 0)
            midi.addEvent (note, 3, block % 64);
        buffer.clear();
        {
            const Counting scope;
            h.proc->processBlock (buffer, midi);
        }
        ASSERT_EQ (allocations.load(), 0) << "block " << block;
        ASSERT_EQ (locks.load(), 0) << "block " << block;
        for (int i = 0; i < 64; ++i)
        {
            const float v = buffer.getSample (0, i);
            ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 1.0f) << "block " << block << ", sample " << i;
        }
    }
}

// Every wanted host event reaches the voice however many a block holds, with
// nothing allocated for them, before the first prepare as after it. The
// block's last event releases a note played at decay 1 (seconds long); had
// it been dropped the note would still sound half a second later.
TEST (Realtime, EveryHostEventOfACrowdedBlockReachesTheVoice)
{
    struct Case
    {
        bool prepared;
        int events; // pitch bends before the note-off
        bool noteOff;
    };
    for (const auto& c : { Case { true, 10000, true }, Case { false, 10000, true }, Case { true, 10000, false },
                           Case { false, 10000, false }, Case { true, 0, true } })
    {
        SCOPED_TRACE (testing::Message() << "prepared " << c.prepared << ", " << c.events << " bends, note-off " << c.noteOff);
        Harness h (48000.0, 512, false, c.prepared);
        h.set ("decay", 1.0f);
        h.set ("click", 0.0f);
        constexpr int block = 512;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer crowded;
        const std::uint8_t noteOn[3] { 0x90, 45, 100 }, noteOff[3] { 0x80, 45, 0 };
        crowded.addEvent (noteOn, 3, 0);
        for (int i = 0; i < c.events; ++i)
        {
            const std::uint8_t bend[3] { 0xe0, (std::uint8_t) (i & 0x7f), 0x40 }; // around the centre
            crowded.addEvent (bend, 3, 1 + (i * 400) / std::max (c.events, 1));
        }
        if (c.noteOff)
            crowded.addEvent (noteOff, 3, 450);
        {
            buffer.clear();
            const Counting scope;
            h.proc->processBlock (buffer, crowded);
            EXPECT_EQ (allocations.load(), 0);
            EXPECT_EQ (locks.load(), 0);
        }
        EXPECT_GT (buffer.getMagnitude (0, 0, block), 0.01f); // the note played

        std::vector<float> later;
        for (int b = 0; b < 48; ++b) // half a second
        {
            buffer.clear();
            juce::MidiBuffer none;
            h.proc->processBlock (buffer, none);
            later.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }
        if (c.noteOff)
            EXPECT_LT (peakOf (later), 1.0e-4f);
        else
            EXPECT_GT (peakOf (later), 0.01f);
    }
}

TEST (Realtime, LockCounterSeesLocks)
{
    // The interposed lock really is the one the program calls.
    pthread_mutex_t m;
    pthread_mutex_init (&m, nullptr);
    {
        const Counting scope;
        pthread_mutex_lock (&m);
        pthread_mutex_unlock (&m);
        EXPECT_EQ (locks.load(), 1);
    }
    pthread_mutex_destroy (&m);
}
