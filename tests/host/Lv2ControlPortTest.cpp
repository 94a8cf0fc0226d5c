// BULTA.lv2 played the way hosts that know only control ports play it: they
// connect the parameters' fifteen control ports, set values before the first
// run and between runs, and never send a patch:Set. Every parameter sounds
// through its port exactly as it does through the VST3; bad port values are
// clamped or ignored as the VST3 treats the same value; and a port acts only
// when its value changes, so saved sessions restore what their state says.
//
// The LV2 runs in the small lilv host of Lv2Host.h, the VST3 in JUCE's
// hosting with a play head rolling from the first sample.
#include "FrozenIdentity.h"
#include "HostedPlugin.h"
#include "Lv2Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
using bultahost::Lv2Event;
using bultahost::Lv2Player;
using bultahost::Lv2Run;
using bultahost::Lv2Script;
using PortValues = std::vector<std::pair<std::string, float>>;

constexpr double kRate = 48000.0;
constexpr uint32_t kRun = 256;
constexpr int kRuns = 140; // 35,840 samples

// A bass note, the kick note (36, Kick Note's default) over it, and the host's
// transport rolling at 120 quarter notes a minute from bar 0, so that the
// duck falls on the kick and on the beat at sample 24,000: Kick Note and
// Duck på change what is heard. Port values go in before the first run.
Lv2Script fixture (const PortValues& ports = {})
{
    struct Note
    {
        int64_t sample;
        std::vector<uint8_t> bytes;
    };
    const Note notes[] = { { 100, { 0x90, 45, 100 } }, { 9000, { 0x90, 36, 120 } }, { 9500, { 0x80, 36, 0 } }, { 30000, { 0x80, 45, 0 } } };

    Lv2Script script;
    for (int r = 0; r < kRuns; ++r)
    {
        Lv2Run run;
        run.length = kRun;
        const int64_t start = (int64_t) r * kRun;
        if (r == 0)
        {
            run.ports = ports;
            bultahost::Lv2Position p;
            p.speed = 1.0f;
            p.bar = 0;
            p.barBeat = 0.0f;
            p.beatUnit = 4;
            p.beatsPerBar = 4.0f;
            p.beatsPerMinute = 120.0f;
            run.events.push_back ({ 0, {}, p });
        }
        for (const auto& note : notes)
            if (note.sample >= start && note.sample < start + kRun)
                run.events.push_back ({ (uint32_t) (note.sample - start), note.bytes, {} });
        script.push_back (std::move (run));
    }
    return script;
}

class RollingPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        info.setTimeInSamples (sample);
        info.setPpqPosition ((double) sample * 2.0 / kRate);
        return info;
    }
    int64_t sample = 0;
};

// The fixture through a fresh VST3 with one parameter set (plain value) before
// the first block, as a host automating it would.
std::vector<float> renderVst3 (int position = -1, float plain = 0.0f)
{
    juce::String error;
    auto* loaded = bultahost::load ("VST3", error);
    EXPECT_NE (loaded, nullptr) << error;
    if (loaded == nullptr)
        return {};
    juce::VST3PluginFormat format;
    auto plugin = format.createInstanceFromDescription (loaded->description, kRate, (int) kRun, error);
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin == nullptr)
        return {};
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (plugin->setBusesLayout (layout));
    plugin->prepareToPlay (kRate, (int) kRun);
    if (position >= 0)
    {
        const auto& p = bultahost::frozen::kParameters[(size_t) position];
        bultahost::parameter (*plugin, position).setValueNotifyingHost ((float) bultahost::frozen::normalised (p, plain));
    }
    RollingPlayHead playHead;
    plugin->setPlayHead (&playHead);

    std::vector<float> samples;
    for (const auto& run : fixture())
    {
        juce::MidiBuffer midi;
        for (const auto& e : run.events)
            if (! e.position)
                midi.addEvent (e.midi.data(), (int) e.midi.size(), (int) e.frame);
        juce::AudioBuffer<float> buffer (2, (int) run.length);
        buffer.clear();
        plugin->processBlock (buffer, midi);
        samples.insert (samples.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + run.length);
        playHead.sample += run.length;
    }
    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
    return samples;
}

std::vector<float> renderLv2 (const PortValues& ports = {})
{
    Lv2Player player (kRate, kRun);
    EXPECT_TRUE (player.error().isEmpty()) << player.error();
    return player.play (fixture (ports));
}

// How far apart two renders are: the largest difference of a sample.
float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size() || a.empty())
        return std::numeric_limits<float>::infinity();
    float largest = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}

// A value that differs from the parameter's default and is a whole step.
float testValue (const bultahost::frozen::Parameter& p)
{
    if (p.step == 1.0f && p.max > 1.0f)
        return 45.0f; // Kick Note: the bass note itself, which then ducks instead of playing
    if (p.step == 1.0f)
        return p.def > p.min ? p.min : p.max;
    if (p.step > 0.0f)
        return -6.0f; // Output, in dB
    return p.def < 0.5f ? 0.9f : 0.1f;
}

const std::vector<float>& defaultLv2()
{
    static const auto render = renderLv2();
    return render;
}

TEST (Lv2ControlPorts, EachPortSoundsAsTheVst3ParameterDoes)
{
    ASSERT_EQ (largestDifference (defaultLv2(), renderVst3()), 0.0f) << "the two formats differ already at the defaults";

    for (size_t position = 0; position < bultahost::frozen::kParameters.size(); ++position)
    {
        const auto& p = bultahost::frozen::kParameters[position];
        const float value = testValue (p);
        SCOPED_TRACE (std::string (p.id) + " = " + std::to_string (value));

        Lv2Player player (kRate, kRun);
        const auto script = fixture ({ { p.id, value } });
        auto lv2 = player.run (script[0]);
        // The port's change is echoed as a patch:Set of its property.
        const auto written = player.written();
        EXPECT_TRUE (std::any_of (written.begin(), written.end(), [&] (const auto& w) { return w.parameter == p.id && w.value == value; }));
        for (size_t r = 1; r < script.size(); ++r)
        {
            const auto part = player.run (script[r]);
            lv2.insert (lv2.end(), part.begin(), part.end());
        }

        EXPECT_GT (largestDifference (lv2, defaultLv2()), 1.0e-4f) << "the port changes nothing";
        EXPECT_EQ (largestDifference (lv2, renderVst3 ((int) position, value)), 0.0f);
    }
}

TEST (Lv2ControlPorts, BadValuesAreClampedOrIgnoredAsTheVst3Does)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        PortValues sent, same;
    };
    const Case cases[] = {
        { "NaN is ignored", { { "cutoff", nan } }, {} },
        { "+inf is the maximum", { { "cutoff", inf } }, { { "cutoff", 1.0f } } },
        { "-inf is the minimum", { { "output", -inf } }, { { "output", -24.0f } } },
        { "above the range is the maximum", { { "qbite", 7.0f } }, { { "qbite", 1.0f } } },
        { "below the range is the minimum", { { "kicknote", -5.0f } }, { { "kicknote", 0.0f } } },
        { "Octave rounds to the nearest step", { { "octave", -1.4f } }, {} },
        { "Octave rounds to the nearest step, down", { { "octave", -1.6f } }, { { "octave", -2.0f } } },
        { "Kick Note rounds halves up", { { "kicknote", 37.5f } }, { { "kicknote", 38.0f } } },
        { "Duck på takes its nearest entry", { { "ducksrc", 0.4f } }, { { "ducksrc", 0.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto sent = renderLv2 (c.sent);
        EXPECT_TRUE (std::all_of (sent.begin(), sent.end(), [] (float x) { return std::isfinite (x); }));
        EXPECT_EQ (largestDifference (sent, renderLv2 (c.same)), 0.0f);
    }
}

TEST (Lv2ControlPorts, HostMisuseChangesNothingElse)
{
    SCOPED_TRACE ("ports not connected at all play the defaults");
    {
        Lv2Player player (kRate, kRun, false);
        EXPECT_EQ (largestDifference (player.play (fixture()), defaultLv2()), 0.0f);
    }
    SCOPED_TRACE ("two ports connected to one buffer each take its value");
    {
        Lv2Player player (kRate, kRun);
        float shared = 0.9f;
        player.connectPort ("cutoff", &shared);
        player.connectPort ("wave", &shared);
        EXPECT_EQ (largestDifference (player.play (fixture()), renderLv2 ({ { "cutoff", 0.9f }, { "wave", 0.9f } })), 0.0f);
    }
    SCOPED_TRACE ("a port disconnected after a run leaves its value standing");
    {
        Lv2Player player (kRate, kRun);
        const auto script = fixture ({ { "cutoff", 0.9f } });
        auto rendered = player.run (script[0]);
        player.connectPort ("cutoff", nullptr);
        for (size_t r = 1; r < script.size(); ++r)
        {
            const auto part = player.run (script[r]);
            rendered.insert (rendered.end(), part.begin(), part.end());
        }
        EXPECT_EQ (largestDifference (rendered, renderLv2 ({ { "cutoff", 0.9f } })), 0.0f);
    }
    SCOPED_TRACE ("a patch:Set in the same run as the port has the last word");
    {
        Lv2Player player (kRate, kRun);
        auto script = fixture ({ { "cutoff", 0.9f } });
        script[0].patchSets.push_back ({ "cutoff", 0.1f });
        EXPECT_EQ (largestDifference (player.play (script), renderLv2 ({ { "cutoff", 0.1f } })), 0.0f);
    }
    SCOPED_TRACE ("ports that change every run, with bad values among them, for thousands of runs");
    {
        Lv2Player player (kRate, kRun);
        std::mt19937 random (7);
        std::uniform_real_distribution<float> any (-200.0f, 200.0f);
        const float odd[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 1.0e30f };
        float largest = 0.0f;
        bool finite = true;
        for (int r = 0; r < 4000; ++r)
        {
            Lv2Run run;
            run.length = kRun;
            for (const auto& p : bultahost::frozen::kParameters)
                run.ports.emplace_back (p.id, r % 7 == 3 ? odd[(size_t) r % 4] : any (random));
            if (r % 50 == 0)
                run.events.push_back ({ 0, { 0x90, (uint8_t) (30 + r % 40), 100 }, {} });
            for (const float x : player.run (run))
            {
                finite = finite && std::isfinite (x);
                largest = std::max (largest, std::abs (x));
            }
        }
        EXPECT_TRUE (finite);
        EXPECT_LT (largest, 4.0f);
    }
}

// A saved state's text without the record of the port values last applied:
// what BULTA 1.2, which had no ports, saved.
std::string withoutPortRecord (std::string turtle)
{
    const std::string key = BULTA_LV2_URI ":AppliedPortValues>";
    const auto at = turtle.find (key);
    if (at == std::string::npos)
        return turtle;
    const auto lineStart = turtle.rfind ('\n', at);
    const auto lineEnd = turtle.find ('\n', at);
    turtle.erase (lineStart, lineEnd - lineStart);
    return turtle;
}

// The fixture after restoring a state, with the ports as the host restores
// them (or unconnected: the state alone).
std::vector<float> renderRestored (const std::string& state, bool connectPorts, bool setPortValues)
{
    Lv2Player player (kRate, kRun, connectPorts);
    EXPECT_TRUE (player.restoreState (state, setPortValues));
    return player.play (fixture());
}

TEST (Lv2ControlPorts, SavedSessionsRestoreWhatTheirStateSays)
{
    // A property lane sets Cutoff and Wave (a session of BULTA 1.2).
    Lv2Player saved (kRate, kRun);
    Lv2Run lane;
    lane.length = kRun;
    lane.patchSets = { { "cutoff", 0.8f }, { "wave", 0.6f } };
    saved.run (lane);
    const auto stateAlone = renderRestored (saved.saveState(), false, false);
    ASSERT_GT (largestDifference (stateAlone, defaultLv2()), 1.0e-4f);

    SCOPED_TRACE ("a session of BULTA 1.2, its ports (new) at their defaults");
    EXPECT_EQ (largestDifference (renderRestored (withoutPortRecord (saved.saveState (false)), true, true), stateAlone), 0.0f);
    SCOPED_TRACE ("a session of BULTA 1.2 whose host kept the ports at their defaults");
    EXPECT_EQ (largestDifference (renderRestored (withoutPortRecord (saved.saveState (true)), true, true), stateAlone), 0.0f);
    SCOPED_TRACE ("this version's session: the state and the ports it saved");
    EXPECT_EQ (largestDifference (renderRestored (saved.saveState (true), true, true), stateAlone), 0.0f);
}

TEST (Lv2ControlPorts, AHostThatKeepsOnlyPortValuesGetsThemBack)
{
    // The session holds no plug-in state: the ports' values alone.
    Lv2Player reloaded (kRate, kRun);
    reloaded.setPort ("cutoff", 0.8f);
    reloaded.setPort ("octave", -2.0f);
    const auto fromPorts = reloaded.play (fixture());

    Lv2Player byProperty (kRate, kRun);
    auto script = fixture();
    script[0].patchSets = { { "cutoff", 0.8f }, { "octave", -2.0f } };
    EXPECT_EQ (largestDifference (fromPorts, byProperty.play (script)), 0.0f);
}

TEST (Lv2ControlPorts, AValueSetElsewhereAfterThePortSurvivesTheReload)
{
    // A port sets Cutoff; then the parameter moves another way (here a
    // property lane; the editor, a program or undo move it the same way)
    // while the port keeps its old value. The session reopens with the later
    // value, not the port's.
    Lv2Player session (kRate, kRun);
    session.setPort ("cutoff", 0.9f);
    Lv2Run run;
    run.length = kRun;
    session.run (run);
    run.patchSets = { { "cutoff", 0.4f } };
    session.run (run);
    const auto state = session.saveState (true);
    ASSERT_NE (state.find ("cutoff 0.9"), std::string::npos) << state;

    const auto reopened = renderRestored (state, true, true);
    EXPECT_EQ (largestDifference (reopened, renderRestored (state, false, false)), 0.0f);
    EXPECT_GT (largestDifference (reopened, renderLv2 ({ { "cutoff", 0.9f } })), 1.0e-4f);

    SCOPED_TRACE ("and a port moved after the reload acts again");
    Lv2Player again (kRate, kRun);
    ASSERT_TRUE (again.restoreState (state, true));
    Lv2Run plain;
    plain.length = kRun;
    again.run (plain);
    again.setPort ("cutoff", 0.2f);
    again.run (plain);
    const auto written = again.written();
    EXPECT_TRUE (std::any_of (written.begin(), written.end(), [] (const auto& w) { return w.parameter == "cutoff" && w.value == 0.2f; }));
}
} // namespace
