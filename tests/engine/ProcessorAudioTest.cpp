// Block processing: MIDI timing, block splits, rates, kick sources, bypass,
// host faults and the floating-point mode.
#include "ProcessorHarness.h"

#include <cmath>
#include <limits>

using namespace bulta::test;

namespace
{
// Notes, a legato line, a kick note, all-notes-off and a note-off for a note
// that is not held.
const std::vector<Event> kTimeline {
    on (0, 40),
    on (3000, 43),
    off (3100, 40),
    on (9000, 36),
    off (9050, 36),
    off (20000, 43),
    on (26000, 45, 127),
    on (26000, 47, 30),
    cc (40000, 123),
    on (47000, 52),
    off (60000, 52),
    off (60001, 99),
};
// 1.5 s at 48 kHz, which leaves about 12000 samples after the last event for the tail.
constexpr long kTotal = 72000;
} // namespace

TEST (BlockProcessing, AnySplitIntoBlocksGivesIdenticalOutput)
{
    // Prepared for 512: larger blocks are rendered in pieces.
    const auto sidechain = kickHits ({ 5000, 5100, 30000 }, kTotal);
    Harness ref;
    ref.playTransport (true);
    const auto expected = ref.play (kTimeline, kTotal, 512, sidechain);
    // Guards the comparisons below, which silence on both sides would also satisfy.
    ASSERT_GT (peakOf (expected), 0.1f);
    // Blocks of one sample put each event at offset 0 of its own block, while 1000 and 4096 exceed
    // the prepared size.
    for (const int block : { 1, 37, 441, 1000, 4096 })
    {
        Harness h;
        h.playTransport (true);
        EXPECT_EQ (h.play (kTimeline, kTotal, block, sidechain), expected) << block;
    }
}

TEST (BlockProcessing, PlaysAtCommonRates)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        Harness h (rate, 256);
        const auto second = static_cast<long> (rate);
        // Turns a fraction of the second into a sample index at the current rate: at (1, 10) is
        // 4410 at 44.1 kHz and 9600 at 96 kHz.
        const auto at = [second] (long num, long den) { return static_cast<size_t> (second * num / den); };
        const auto out = h.play ({ on (0, 40), off (second / 2, 40) }, second, 256);
        EXPECT_GT (peakOf (out, 0, at (1, 10)), 0.1f);
        EXPECT_LE (peakOf (out), 1.0f);
        // The note ends at half a second, so 0.4 s later its release must have died away at every
        // rate.
        EXPECT_LT (peakOf (out, at (9, 10)), 1e-4f);
        EXPECT_GT (h.proc->outputLevel.load(), 0.0f);
    }
}

TEST (BlockProcessing, OutOfRangeParameterValuesActAsDefaults)
{
    Harness plain;
    const auto expected = plain.play (kTimeline, kTotal, 512);
    Harness faulty;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The bad value is picked against the sign of the default: a positive default gets -inf, a
    // negative one +inf and zero gets NaN. Merely clamping an infinity would land on the far side
    // of the default.
    for (const auto& spec : bulta::params::kParameters)
        faulty.set (spec.id, spec.def > 0.0f ? -inf : (spec.def < 0.0f ? inf : nan));
    // These come after the loop because it writes every parameter and would overwrite them.
    faulty.set (bulta::ids::wave, -3.0f);   // below range: clamped to 0
    faulty.set (bulta::ids::output, nan);   // default 0 dB
    faulty.set (bulta::ids::material, nan); // default row 0
    EXPECT_EQ (faulty.play (kTimeline, kTotal, 512), expected);
}

TEST (BlockProcessing, UnusablePrepareValuesKeepTheLastRate)
{
    Harness good (48000.0, 512);
    const auto expected = good.play (kTimeline, kTotal, 512);
    const double bad[] { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(), 5.0e6 };
    for (const double rate : bad)
    {
        SCOPED_TRACE (rate);
        // Covers a processor that already has a good rate and must keep it; the one called fresh
        // below has none to fall back on.
        Harness h (48000.0, 512);
        h.proc->prepareToPlay (rate, 512);
        EXPECT_EQ (h.play (kTimeline, kTotal, 512), expected);
        Harness fresh (rate, 512); // never given a usable rate: 48 kHz
        EXPECT_EQ (fresh.play (kTimeline, kTotal, 512), expected);
    }
    for (const int block : { 0, -7, std::numeric_limits<int>::max() })
    {
        SCOPED_TRACE (block);
        // The rate is good here and only the announced block size is unusable. The blocks that
        // then arrive still hold 512 samples.
        Harness h (48000.0, block);
        EXPECT_EQ (h.play (kTimeline, kTotal, 512), expected);
    }
}

TEST (BlockProcessing, UnpreparedProcessorRendersAt48k)
{
    Harness prepared (48000.0, 512);
    Harness unprepared (48000.0, 512, false, false);
    EXPECT_EQ (unprepared.play (kTimeline, kTotal, 512), prepared.play (kTimeline, kTotal, 512));
}

TEST (BlockProcessing, EventsOutsideTheBlockCountAtItsNearestSample)
{
    juce::AudioBuffer<float> buffer (2, 256);
    // Renders 200 blocks of 256 samples, a little over a second at 48 kHz, with the note-on in the
    // first block and the note-off in the eleventh.
    const auto render = [&] (Harness& h, int onAt, int offAt) {
        std::vector<float> out;
        for (int block = 0; block < 200; ++block)
        {
            // processBlock works in place, so without this the output of the last block would come
            // back as input.
            buffer.clear();
            juce::MidiBuffer midi;
            if (block == 0)
            {
                const std::uint8_t m[3] { 0x90, 40, 100 };
                midi.addEvent (m, 3, onAt);
            }
            if (block == 10)
            {
                const std::uint8_t m[3] { 0x80, 40, 0 };
                midi.addEvent (m, 3, offAt);
            }
            h.proc->processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
        }
        return out;
    };
    Harness inside, outside;
    const auto expected = render (inside, 255, 0);
    // Valid offsets are 0 to 255, so 300 has to act as 255 and -5 as 0, just as in the reference.
    EXPECT_EQ (render (outside, 300, -5), expected);
    EXPECT_LT (peakOf (expected, 150 * 256), 1e-4f); // the note-off was not lost
}

TEST (BlockProcessing, KickSourcesDuck)
{
    struct Row
    {
        const char* name;
        float duck, ducksrc;
        bool transport;
        std::vector<Event> events;
        bool sidechainHit;
        float expectedLevel;
    };
    // A source that fires brings the duck level to the duck amount, and one that does not leaves
    // it at 0. The last row fires all three sources at once, yet an amount of 0 still gives 0.
    const Row rows[] {
        { "MIDI kick note", 0.7f, 0.0f, false, { on (10, 36) }, false, 0.7f },
        { "sidechain onset", 0.7f, 0.0f, false, {}, true, 0.7f },
        { "every beat", 0.7f, 1.0f, true, {}, false, 0.7f },
        { "beats not selected", 0.7f, 0.0f, true, {}, false, 0.0f },
        { "duck 0", 0.0f, 1.0f, true, { on (10, 36) }, true, 0.0f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        Harness h;
        h.set (bulta::ids::duck, r.duck);
        h.set (bulta::ids::ducksrc, r.ducksrc);
        h.playTransport (r.transport);
        // All of it is a single block of 1024 samples, and the level is read right after it.
        h.play (r.events, 1024, 1024, r.sidechainHit ? kickHits ({ 100 }, 1024) : std::vector<float> {});
        EXPECT_NEAR (h.proc->duckLevel.load(), r.expectedLevel, 1e-6f);
    }
}

TEST (BlockProcessing, BeatsStayOnTheirSampleWhenTheHostRoundsItsPosition)
{
    // A host that rounds its position to 1/1920 quarter note (Ardour's tick,
    // up to 6 samples at 120 BPM) but reports its sample position: while the
    // transport rolls on, the beats fall where an exact host puts them. A
    // host that gives no sample position is followed as it reports.
    const auto render = [] (double tick, bool reportsSamples) {
        Harness h (48000.0, 1024); // 81.92 ticks: blocks start between ticks
        h.set (bulta::ids::duck, 0.7f);
        h.set (bulta::ids::ducksrc, 1.0f);
        h.transport.tick = tick;
        h.transport.reportsSamples = reportsSamples;
        h.playTransport (true);
        std::vector<Event> notes; // short notes throughout, so every duck is heard
        // At 120 BPM and 48 kHz a beat lasts 24000 samples, or ten of these notes, so the 150000
        // samples run through more than six beats.
        for (long s = 0; s < 150000; s += 2400)
        {
            notes.push_back (on (s, 45));
            notes.push_back (off (s + 1200, 45));
        }
        return h.play (notes, 150000, 1024);
    };
    const auto exact = render (0.0, true);
    EXPECT_EQ (render (1.0 / 1920.0, true), exact);
    // Without sample positions the rounding must be audible. This shows that the match above is
    // not owed to an error too small to matter.
    EXPECT_NE (render (1.0 / 1920.0, false), exact);
    EXPECT_EQ (render (0.0, false), exact);
}

TEST (BlockProcessing, MonoOutputClearsTheSidechainChannel)
{
    Harness h (48000.0, 512, true);
    // The second channel carries the sidechain input, filled with 0.5 below. With a mono output
    // nothing of it may remain there after the block.
    juce::AudioBuffer<float> buffer (2, 512);
    for (int i = 0; i < 512; ++i)
        buffer.setSample (1, i, 0.5f);
    juce::MidiBuffer midi;
    const std::uint8_t m[3] { 0x90, 40, 100 };
    midi.addEvent (m, 3, 0);
    h.proc->processBlock (buffer, midi);
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.01f);
    EXPECT_EQ (buffer.getMagnitude (1, 0, 512), 0.0f);

    // An empty block renders nothing but still takes its events.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer release;
    const std::uint8_t o[3] { 0x80, 40, 0 };
    release.addEvent (o, 3, 0);
    h.proc->processBlock (empty, release);
    const auto out = h.play ({}, 48000, 512);
    EXPECT_LT (peakOf (out, 30000), 1e-4f);
}

TEST (BlockProcessing, BypassIsSilentAndStillReleases)
{
    // Four ways to end the note: a note-off, a note-on of velocity 0, all sound off and all notes
    // off.
    const std::vector<Event> releases[] { { off (100, 40) }, { on (100, 40, 0) }, { cc (100, 120) }, { cc (100, 123) } };
    for (const auto& release : releases)
    {
        Harness h;
        h.set (bulta::ids::decay, 1.0f); // a 4 s decay: a hanging note would still sound
        h.play ({ on (0, 40) }, 4800, 512);
        // The release arrives while bypassed, together with a kick hit. The output must be exactly
        // zero, but the event still has to reach the voice.
        const auto bypassed = h.play (release, 4800, 512, kickHits ({ 0 }, 4800), true);
        EXPECT_EQ (peakOf (bypassed), 0.0f);
        const auto after = h.play ({}, 48000, 512);
        // By here almost 0.6 s have passed since the release, far less than the 4 s decay, so a
        // note that missed its release would still be heard.
        EXPECT_LT (peakOf (after, 24000), 1e-4f);
    }
}

TEST (BlockProcessing, DenormalsAreFlushedThroughALongReleaseIntoSilence)
{
    Harness h;
    h.playTransport (true);
    // The mode belongs to the calling thread, so the processor may change it only for the length
    // of a block.
    const auto before = bulta::fpmode::read();
    const auto out = h.play ({ on (0, 28, 127), off (24000, 28) }, 48000 * 20, 512);
    EXPECT_EQ (bulta::fpmode::read(), before); // restored after every block
    constexpr auto flush = bulta::fpmode::kFlushDenormals;
    // Only the flush bits are compared, as the mode may hold others that differ between hosts.
    EXPECT_EQ (h.transport.fpModeSeen & flush, flush);
    for (const float v : out)
        ASSERT_NE (std::fpclassify (v), FP_SUBNORMAL);
    // Exactly zero, not just quiet: in the last of the 20 seconds the tail must have ended
    // altogether.
    EXPECT_EQ (peakOf (out, 48000 * 19), 0.0f);
}
