// BULTA.lv2 ducks on the beats of the host's transport exactly where the VST3
// does, however an LV2 host delivers the transport: a time:Position only when
// the transport starts, stops, locates or changes tempo (as Ardour does, with
// time:bar and time:barBeat and never time:beat), or a full position every
// run, or an update in the middle of a run. The plug-in carries the last
// position forward itself; updates that make no sense change nothing.
//
// The LV2 runs in the small lilv host of Lv2Host.h. The VST3 runs in JUCE's
// hosting with a play head that reports, per block, the transport the LV2
// updates describe; a block is split where an update falls inside it.
#include "HostedPlugin.h"
#include "Lv2Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

namespace
{
using bultahost::Lv2Event;
using bultahost::Lv2Position;
using bultahost::Lv2Run;
using bultahost::Lv2Script;

constexpr double kRate = 48000.0;

// The default decay fades a held note out within a fifth of a second, so the
// bass plays a short note every 50 ms and there is always a voice to duck.
constexpr int64_t kNoteEvery = 2400, kNoteLength = 2300;
constexpr uint8_t kNote = 45;

// Where an update falls: the run it goes into and its frame in that run.
struct Update
{
    size_t run;
    uint32_t frame;
    Lv2Position position;
};

// The transport as the updates of a script define it. Each field keeps its
// last value until an update brings a new one (never seen: 120 quarter notes
// a minute, quarter-note beats, four to the bar; no position at all, no
// beats). The tempo counts quarter notes whatever the beat unit.
// The position comes from time:beat, else from time:bar and time:barBeat,
// else it is the one carried forward to the update's sample, and moves on by
// speed x tempo.
class Transport
{
public:
    void apply (const Lv2Position& p, int64_t sample)
    {
        const auto carried = ppqAt (sample);
        speed = p.speed.value_or (speed);
        beatUnit = p.beatUnit.value_or (beatUnit);
        beatsPerBar = p.beatsPerBar.value_or (beatsPerBar);
        bpm = p.beatsPerMinute.value_or (bpm);
        if (p.beat)
            anchorPpq = *p.beat * 4.0 / beatUnit;
        else if (p.bar && p.barBeat)
            anchorPpq = ((double) *p.bar * beatsPerBar + *p.barBeat) * 4.0 / beatUnit;
        else if (known)
            anchorPpq = carried;
        else
            return;
        known = true;
        anchorSample = sample;
    }

    double quarterBpm() const { return (double) bpm; } // hosts send quarter notes a minute

    double ppqAt (int64_t sample) const
    {
        return anchorPpq + (double) (sample - anchorSample) * ((double) speed * quarterBpm() / 60.0 / kRate);
    }

    bool playing() const { return known && speed > 0.0f; }

    // What a VST3 host reports for a block starting at this sample; its tempo
    // counts quarter notes.
    juce::Optional<juce::AudioPlayHead::PositionInfo> positionAt (int64_t sample) const
    {
        if (! known)
            return {};
        juce::AudioPlayHead::PositionInfo info;
        info.setIsPlaying (playing());
        info.setPpqPosition (ppqAt (sample));
        info.setTimeInSamples (sample); // JUCE's VST3 hosting requires it
        info.setBpm (quarterBpm());
        return info;
    }

private:
    bool known = false;
    float speed = 0.0f, beatsPerBar = 4.0f, bpm = 120.0f;
    int32_t beatUnit = 4;
    double anchorPpq = 0.0;
    int64_t anchorSample = 0;
};

// A transport to play the notes under: run lengths (repeated to the end) and
// the updates. With beatEveryRun the host also sends, at the start of every
// later run, the full position with time:beat, as some hosts do.
struct TransportCase
{
    const char* name;
    int64_t length;
    std::vector<uint32_t> runs;
    std::vector<Update> updates;
    bool beatEveryRun = false;
};

Lv2Position fullPosition (float speed, int64_t bar, float barBeat, float bpm, int32_t beatUnit = 4, float beatsPerBar = 4.0f)
{
    Lv2Position p;
    p.speed = speed;
    p.bar = bar;
    p.barBeat = barBeat;
    p.beatUnit = beatUnit;
    p.beatsPerBar = beatsPerBar;
    p.beatsPerMinute = bpm;
    return p;
}

// A position given as time:beat, without bar and barBeat, in quarter-note beats.
Lv2Position beatPosition (double beat, float bpm)
{
    Lv2Position p;
    p.speed = 1.0f;
    p.beat = beat;
    p.beatUnit = 4;
    p.beatsPerBar = 4.0f;
    p.beatsPerMinute = bpm;
    return p;
}

// Ardour's position: fullPosition plus the transport's sample.
Lv2Position ardour (float speed, int64_t bar, float barBeat, float bpm, int64_t frame, int32_t beatUnit = 4, float beatsPerBar = 4.0f)
{
    auto p = fullPosition (speed, bar, barBeat, bpm, beatUnit, beatsPerBar);
    p.frame = frame;
    return p;
}

// The notes and the transport of a case as an LV2 host delivers them, run by
// run; within a run, events in the order of their frames.
Lv2Script makeScript (const TransportCase& c)
{
    Lv2Script script;
    Transport transport;
    int64_t start = 0;
    for (size_t r = 0; start < c.length; ++r)
    {
        Lv2Run run;
        run.length = (uint32_t) std::min<int64_t> (c.runs[r % c.runs.size()], c.length - start);
        if (c.beatEveryRun && r > 0)
        {
            auto p = beatPosition (transport.ppqAt (start), (float) transport.quarterBpm());
            p.frame = start;
            run.events.push_back ({ 0, {}, p });
        }
        for (const auto& u : c.updates)
            if (u.run == r)
                run.events.push_back ({ u.frame, {}, u.position });
        for (const auto& e : run.events)
            transport.apply (*e.position, start + e.frame);

        for (int64_t note = (start + kNoteEvery - 1) / kNoteEvery * kNoteEvery; note < start + run.length; note += kNoteEvery)
            run.events.push_back ({ (uint32_t) (note - start), { 0x90, kNote, 100 }, {} });
        for (int64_t off = (start + kNoteEvery - kNoteLength - 1) / kNoteEvery * kNoteEvery + kNoteLength; off < start + run.length; off += kNoteEvery)
            if (off >= start)
                run.events.push_back ({ (uint32_t) (off - start), { 0x80, kNote, 0 }, {} });

        std::stable_sort (run.events.begin(), run.events.end(), [] (const Lv2Event& a, const Lv2Event& b) { return a.frame < b.frame; });
        start += run.length;
        script.push_back (std::move (run));
    }
    return script;
}

class ScriptedPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::Optional<PositionInfo> position;
};

struct Vst3Render
{
    std::vector<float> samples;         // output channel 0
    std::vector<int64_t> expectedBeats; // the samples the play head puts quarter notes on
};

// A fresh instance of the VST3, as the LV2 starts fresh from lilv: program 0,
// the parameters' defaults, and the click's noise generator at its seed (the
// voice never reseeds it, so an instance that has played before clicks
// differently). A stereo sidechain and a stereo output at 48 kHz.
std::unique_ptr<juce::AudioPluginInstance> freshVst3 (int blockSize, juce::String& error)
{
    auto* loaded = bultahost::load ("VST3", error);
    if (loaded == nullptr)
        return {};
    juce::VST3PluginFormat format;
    auto plugin = format.createInstanceFromDescription (loaded->description, kRate, blockSize, error);
    if (plugin == nullptr)
        return {};
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! plugin->setBusesLayout (layout))
    {
        error = "the VST3 refuses a stereo sidechain and a stereo output";
        return {};
    }
    plugin->prepareToPlay (kRate, blockSize);
    return plugin;
}

// The quarter notes from ppq (at sample start) on, for n samples at the
// tempo: the first sample at or after each, give or take rounding.
void addBeats (std::vector<int64_t>& beats, int64_t start, double ppq, double quarterBpm, int n)
{
    const double perSample = quarterBpm / 60.0 / kRate;
    for (double u = std::ceil (ppq - 1.0e-9); u < ppq + n * perSample; u += 1.0)
        beats.push_back (start + std::max<int64_t> (0, (int64_t) std::floor ((u - ppq) / perSample + 1.0e-6)));
}

// The same script through the VST3: each run is a block, split at every
// update inside it; the play head reports the transport at each block's start.
Vst3Render renderVst3 (const Lv2Script& script)
{
    uint32_t longest = 1;
    for (const auto& run : script)
        longest = std::max (longest, run.length);
    juce::String error;
    const auto plugin = freshVst3 ((int) longest, error);
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin == nullptr)
        return {};
    ScriptedPlayHead playHead;
    plugin->setPlayHead (&playHead);

    Vst3Render render;
    Transport transport;
    int64_t runStart = 0;
    for (const auto& run : script)
    {
        std::vector<uint32_t> cuts { 0, run.length };
        for (const auto& e : run.events)
            if (e.position)
                cuts.push_back (std::min (e.frame, run.length));
        std::sort (cuts.begin(), cuts.end());
        cuts.erase (std::unique (cuts.begin(), cuts.end()), cuts.end());

        for (size_t c = 0; c + 1 < cuts.size(); ++c)
        {
            const auto from = cuts[c], to = cuts[c + 1];
            juce::MidiBuffer midi;
            for (const auto& e : run.events)
            {
                if (e.position && e.frame == from)
                    transport.apply (*e.position, runStart + from);
                else if (! e.position && e.frame >= from && e.frame < to)
                    midi.addEvent (e.midi.data(), (int) e.midi.size(), (int) (e.frame - from));
            }
            playHead.position = transport.positionAt (runStart + from);
            if (transport.playing())
                addBeats (render.expectedBeats, runStart + from, transport.ppqAt (runStart + from), transport.quarterBpm(), (int) (to - from));

            juce::AudioBuffer<float> buffer (2, (int) (to - from));
            buffer.clear();
            plugin->processBlock (buffer, midi);
            render.samples.insert (render.samples.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
        }
        runStart += run.length;
    }
    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
    return render;
}

// Difference energy over reference energy, in dB (-inf when identical).
double residualDb (const std::vector<float>& a, const std::vector<float>& reference)
{
    double difference = 0.0, energy = 0.0;
    for (size_t i = 0; i < std::min (a.size(), reference.size()); ++i)
    {
        difference += ((double) a[i] - reference[i]) * ((double) a[i] - reference[i]);
        energy += (double) reference[i] * reference[i];
    }
    return 10.0 * std::log10 (difference / energy);
}

// Where the render starts to dip more than 1 dB below the same notes without
// ducking on the beat. Both renders run the same voice, so their ratio is the
// duck's gain; samples where the voice is near zero tell nothing and are
// skipped. A dip is over once the ratio is back within 0.25 dB.
std::vector<int64_t> dipOnsets (const std::vector<float>& render, const std::vector<float>& plain)
{
    std::vector<int64_t> onsets;
    bool inDip = false;
    for (size_t i = 0; i < std::min (render.size(), plain.size()); ++i)
    {
        if (std::abs (plain[i]) < 1.0e-4f)
            continue;
        const auto ratio = std::abs (render[i]) / std::abs (plain[i]);
        if (! inDip && ratio < 0.891f)
        {
            onsets.push_back ((int64_t) i);
            inDip = true;
        }
        else if (inDip && ratio > 0.972f)
        {
            inDip = false;
        }
    }
    return onsets;
}

std::string listed (const std::vector<int64_t>& values)
{
    std::ostringstream text;
    for (size_t i = 0; i < values.size(); ++i)
        text << (i > 0 ? " " : "") << values[i];
    return text.str();
}

bool allFinite (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float s) { return std::isfinite (s); });
}

std::vector<float> renderLv2 (const Lv2Script& script)
{
    juce::String error;
    auto rendered = bultahost::renderLv2 (script, kRate, error);
    EXPECT_FALSE (rendered.empty()) << error;
    return rendered;
}

// The notes of a case with no position at all: the voice undisturbed by beats.
const std::vector<float>& undisturbed (int64_t length)
{
    static std::map<int64_t, std::vector<float>> renders;
    auto& render = renders[length];
    if (render.empty())
        render = renderLv2 (makeScript ({ "notes", length, { 256 }, {} }));
    return render;
}

TEST (Lv2Transport, WithoutAPositionTheNotesSoundAsInTheVst3)
{
    // Odd run lengths on purpose: the voice must not depend on how the host
    // cuts its blocks.
    const auto script = makeScript ({ "notes", 96000, { 1000, 256, 77 }, {} });
    const auto fromLv2 = renderLv2 (script);
    const auto fromVst3 = renderVst3 (script);
    ASSERT_EQ (fromLv2.size(), fromVst3.samples.size());
    EXPECT_TRUE (fromVst3.expectedBeats.empty());
    EXPECT_TRUE (allFinite (fromLv2));
    EXPECT_EQ (fromLv2, fromVst3.samples) << "residual " << residualDb (fromLv2, fromVst3.samples) << " dB";
    EXPECT_EQ (fromLv2, undisturbed (96000));
}

void PrintTo (const TransportCase& c, std::ostream* os)
{
    *os << c.name;
}

class Lv2Transport : public ::testing::TestWithParam<TransportCase>
{
};

TEST_P (Lv2Transport, DucksOnTheSameSamplesAsTheVst3)
{
    const auto& c = GetParam();
    const auto script = makeScript (c);
    const auto fromLv2 = renderLv2 (script);
    const auto fromVst3 = renderVst3 (script);
    ASSERT_EQ (fromLv2.size(), fromVst3.samples.size());
    EXPECT_TRUE (allFinite (fromLv2));

    const auto& plain = undisturbed (c.length);
    const auto lv2Dips = dipOnsets (fromLv2, plain);
    const auto vst3Dips = dipOnsets (fromVst3.samples, plain);
    const auto residual = residualDb (fromLv2, fromVst3.samples);
    RecordProperty ("residual_db", std::to_string (residual));
    RecordProperty ("expected_beats", listed (fromVst3.expectedBeats));
    RecordProperty ("lv2_dips", listed (lv2Dips));
    RecordProperty ("vst3_dips", listed (vst3Dips));

    // The VST3 ducks on every quarter note of the transport, within the first
    // 2 ms of the duck's attack: the case does what it means to.
    ASSERT_FALSE (fromVst3.expectedBeats.empty());
    ASSERT_EQ (vst3Dips.size(), fromVst3.expectedBeats.size()) << "VST3 dips " << listed (vst3Dips) << "\nbeats " << listed (fromVst3.expectedBeats);
    for (size_t i = 0; i < vst3Dips.size(); ++i)
    {
        EXPECT_GE (vst3Dips[i], fromVst3.expectedBeats[i]) << i;
        EXPECT_LT (vst3Dips[i], fromVst3.expectedBeats[i] + 96) << i;
    }

    // The LV2 ducks on the same samples; the same code behind both wrappers
    // then renders the same samples.
    EXPECT_EQ (lv2Dips, vst3Dips) << "LV2 dips  " << listed (lv2Dips) << "\nVST3 dips " << listed (vst3Dips);
    EXPECT_TRUE (residual < -100.0) << "residual " << residual << " dB";
}

// Tempos a 32-bit float holds exactly, as LV2 hosts send them as floats.
const TransportCase kTransports[] {
    // Ardour: one position when the transport starts, nothing while it rolls.
    { "ArdourStart", 144000, { 256 }, { { 0, 0, ardour (1.0f, 0, 0.0f, 120.0f, 0) } } },
    { "ArdourStartInOddRuns", 144000, { 1000, 77, 333 }, { { 0, 0, ardour (1.0f, 0, 0.0f, 120.0f, 0) } } },
    // From the middle of bar 4, without time:beat: the first beat is half a
    // quarter note (11250 samples at 128) in.
    { "MidBarWithoutBeat", 144000, { 1000 }, { { 0, 0, ardour (1.0f, 3, 1.5f, 128.0f, 0) } } },
    // A host that sends the whole position with time:beat at every run.
    { "BeatEveryRun", 144000, { 1000, 256, 77 }, { { 0, 0, beatPosition (2.25, 137.5f) } }, true },
    // A locate in the middle of a run, to bar 6 beat 2.75: quarter note
    // 22.75, so the transport's sample position (time:frame) moves to 546000.
    { "LocateInsideARun", 144000, { 256 }, { { 0, 0, ardour (1.0f, 0, 0.0f, 120.0f, 0) }, { 40, 100, ardour (1.0f, 5, 2.75f, 120.0f, 546000) } } },
    // A new tempo in the middle of a run, and nothing else: the position
    // carries on from where it is.
    { "TempoChangeInsideARun", 144000, { 256 }, { { 0, 0, ardour (1.0f, 0, 0.0f, 120.0f, 0) }, { 40, 100, [] { Lv2Position p; p.beatsPerMinute = 137.5f; return p; }() } } },
    // Stop on beat 4 (sample 72000), then start again in the middle of a run
    // (sample 80500) at bar 8 beat 1.25, at 90 quarter notes a minute: quarter
    // note 29.25, the transport's sample 936000.
    { "StopAndRestartElsewhere", 144000, { 1000 }, { { 0, 0, ardour (1.0f, 0, 0.0f, 120.0f, 0) }, { 72, 0, ardour (0.0f, 0, 3.0f, 120.0f, 72000) }, { 80, 500, ardour (1.0f, 7, 1.25f, 90.0f, 936000) } } },
    // 6/8 at 180 quarter notes a minute; bar 2 beat 3 is the fifteenth
    // eighth, quarter note 7.5 (time:beat 15 eighths).
    { "SixEightFromBar", 144000, { 256 }, { { 0, 0, ardour (1.0f, 2, 3.0f, 180.0f, 0, 8, 6.0f) } } },
    { "SixEightFromBeat", 144000, { 256 }, { { 0, 0, [] {
                                                  auto p = beatPosition (15.0, 180.0f);
                                                  p.beatUnit = 8;
                                                  p.beatsPerBar = 6.0f;
                                                  return p;
                                              }() } } },
};

INSTANTIATE_TEST_SUITE_P (Hosts, Lv2Transport, ::testing::ValuesIn (kTransports),
                          [] (const ::testing::TestParamInfo<TransportCase>& info) { return std::string (info.param.name); });

// Updates no transport can be in. Each is ignored as a whole: the render
// equals the render of the same script without it.
struct BadUpdate
{
    const char* name;
    void (*add) (Lv2Run& run); // adds the bad events to a run
};

void PrintTo (const BadUpdate& bad, std::ostream* os)
{
    *os << bad.name;
}

// A locate to the start of bar 7, made absurd by spoil. Were it taken, a beat
// would fall at once.
Lv2Position locateWith (void (*spoil) (Lv2Position&))
{
    auto p = fullPosition (1.0f, 6, 0.0f, 120.0f);
    spoil (p);
    return p;
}

void addAt (Lv2Run& run, uint32_t frame, const Lv2Position& p)
{
    run.events.push_back ({ frame, {}, p });
    std::stable_sort (run.events.begin(), run.events.end(), [] (const Lv2Event& a, const Lv2Event& b) { return a.frame < b.frame; });
}

constexpr auto kNaN = std::numeric_limits<float>::quiet_NaN();

const BadUpdate kBadUpdates[] {
    { "TempoZero", [] (Lv2Run& run) { addAt (run, 100, locateWith ([] (Lv2Position& p) { p.beatsPerMinute = 0.0f; })); } },
    { "TempoHuge", [] (Lv2Run& run) { addAt (run, 100, locateWith ([] (Lv2Position& p) { p.beatsPerMinute = 1.0e9f; })); } },
    { "SpeedNaN", [] (Lv2Run& run) { addAt (run, 100, locateWith ([] (Lv2Position& p) { p.speed = kNaN; })); } },
    { "NegativeBar", [] (Lv2Run& run) { addAt (run, 100, locateWith ([] (Lv2Position& p) { p.bar = -3; })); } },
    { "HugeBar", [] (Lv2Run& run) { addAt (run, 100, locateWith ([] (Lv2Position& p) { p.bar = 1000000000000000000; })); } },
    { "InfiniteBeat", [] (Lv2Run& run) { addAt (run, 100, locateWith ([] (Lv2Position& p) { p.beat = std::numeric_limits<double>::infinity(); })); } },
    { "NaNBarBeat", [] (Lv2Run& run) { addAt (run, 100, locateWith ([] (Lv2Position& p) { p.barBeat = kNaN; })); } },
    { "ZeroBeatUnit", [] (Lv2Run& run) { addAt (run, 100, locateWith ([] (Lv2Position& p) { p.beatUnit = 0; })); } },
    { "SeveralInOneRun", [] (Lv2Run& run) {
         addAt (run, 10, locateWith ([] (Lv2Position& p) { p.beatsPerMinute = 0.0f; }));
         addAt (run, 50, locateWith ([] (Lv2Position& p) { p.speed = kNaN; }));
         addAt (run, 90, locateWith ([] (Lv2Position& p) { p.bar = -1; }));
         addAt (run, 200, locateWith ([] (Lv2Position& p) { p.beatsPerMinute = -120.0f; }));
     } },
    // A locate to frame 20 written after the run's note at frame 128.
    { "FrameOutOfOrder", [] (Lv2Run& run) { run.events.push_back ({ 20, {}, fullPosition (1.0f, 6, 0.0f, 120.0f) }); } },
    { "NoFields", [] (Lv2Run& run) { addAt (run, 100, Lv2Position {}); } },
};

// The scripts the bad updates go into; run 37, where they go, ends with a note
// at frame 128.
const TransportCase kBadUpdateBases[] {
    { "WhileRolling", 72000, { 256 }, { { 0, 0, ardour (1.0f, 0, 0.0f, 120.0f, 0) } } },
    { "BetweenFullPositions", 72000, { 256 }, { { 0, 0, beatPosition (0.0, 120.0f) } }, true },
    { "BeforeAnyPosition", 72000, { 256 }, { { 150, 0, ardour (1.0f, 2, 0.0f, 120.0f, 38400) } } },
};

class Lv2TransportUpdates : public ::testing::TestWithParam<std::tuple<BadUpdate, TransportCase>>
{
};

TEST_P (Lv2TransportUpdates, ThatMakeNoSenseChangeNothing)
{
    constexpr size_t kBadRun = 37;
    const auto& [bad, base] = GetParam();
    const auto script = makeScript (base);
    auto spoilt = script;
    ASSERT_FALSE (spoilt[kBadRun].events.empty());
    ASSERT_EQ (spoilt[kBadRun].events.back().frame, 128u);
    bad.add (spoilt[kBadRun]);

    const auto expected = renderLv2 (script);
    const auto rendered = renderLv2 (spoilt);
    ASSERT_EQ (rendered.size(), expected.size());
    EXPECT_TRUE (allFinite (rendered));
    const auto& plain = undisturbed (base.length);
    const auto dips = dipOnsets (rendered, plain), dipsWithoutIt = dipOnsets (expected, plain);
    RecordProperty ("dips", listed (dips));
    RecordProperty ("dips_without_it", listed (dipsWithoutIt));
    EXPECT_EQ (rendered, expected) << "dips " << listed (dips) << "\nwithout it " << listed (dipsWithoutIt);
}

INSTANTIATE_TEST_SUITE_P (Hosts, Lv2TransportUpdates,
                          ::testing::Combine (::testing::ValuesIn (kBadUpdates), ::testing::ValuesIn (kBadUpdateBases)),
                          [] (const ::testing::TestParamInfo<std::tuple<BadUpdate, TransportCase>>& info) {
                              return std::string (std::get<0> (info.param).name) + std::get<1> (info.param).name;
                          });
} // namespace
