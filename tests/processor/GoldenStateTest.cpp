// Saved states that earlier builds wrote, kept in tests/data/states: every
// build restores each of them to the same fifteen values and program, and
// plays the same notes from it to the same samples. A project saved today
// must reopen with the same sound whatever later builds change.
//
// Each sound of kSounds has four files there, named after it:
//   NAME.processor.bin  the processor's own block (getStateInformation);
//   NAME.vst3.bin       what JUCE's VST3 hosting returns from
//                       getStateInformation: the block inside the VST3
//                       wrapper's XML, in base 64;
//   NAME.lv2.ttl        what JUCE's LV2 hosting returns: a Turtle document
//                       holding the block in base 64;
//   NAME.render.f32     the scenario below as played after the restore, one
//                       channel, raw little-endian 32-bit floats;
// and sounds.csv holds per sound the program index and the fifteen plain
// values that every restore must give.
//
// Recording anew (only when the saved state is meant to change; CI never
// does it). With BULTA_WRITE_GOLDEN_STATES set to a folder, this test writes
// the processor blocks, renders and sounds.csv there instead of comparing;
// then the host test, with the same variable, writes the VST3 and LV2 states
// of the sounds listed in sounds.csv (tests/host/GoldenStateHostTest.cpp):
//   export BULTA_WRITE_GOLDEN_STATES=$PWD/tests/data/states
//   build/tests/processor/bulta_processor_tests --gtest_filter='GoldenStates*'
//   xvfb-run -a build/tests/host/bulta_host_test_artefacts/Release/bulta_host_test --gtest_filter='GoldenStates*'
#include "engine/Engine.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The parameters in the order of sounds.csv (the hosts' order).
constexpr std::array<const char*, 15> kIds { "octave", "wave", "flask", "decay", "material",
                                             "click", "snap", "cutoff", "qbite", "duck",
                                             "kicknote", "stress", "tight", "ducksrc", "output" };

struct Edit
{
    const char* id;
    float plain;
};

// A sound as a user makes it: a program selected, then some controls moved.
struct Sound
{
    const char* name;
    int program;
    std::vector<Edit> edits;
};

const Sound kSounds[] = {
    { "program-0", 0, {} },
    { "program-1", 1, {} },
    { "program-2", 2, {} },
    { "program-3", 3, {} },
    { "program-4", 4, {} },
    { "program-5", 5, {} },
    { "program-6", 6, {} },
    { "program-7", 7, {} },
    // Values that need all nine digits, and an output between two steps.
    { "knobs-moved", 3, { { "wave", 1.0f / 3.0f }, { "flask", 0.48f }, { "decay", 0.71f }, { "click", 0.12f }, { "snap", 0.9f }, { "cutoff", 0.123456789f }, { "qbite", 0.33f }, { "output", -7.33f } } },
    { "range-minimums", 1, { { "octave", -2 }, { "wave", 0 }, { "flask", 0 }, { "decay", 0 }, { "material", 0 }, { "click", 0 }, { "snap", 0 }, { "cutoff", 0 }, { "qbite", 0 }, { "duck", 0 }, { "kicknote", 0 }, { "stress", 0 }, { "tight", 0 }, { "ducksrc", 0 }, { "output", -24 } } },
    { "range-maximums", 6, { { "octave", 0 }, { "wave", 1 }, { "flask", 1 }, { "decay", 1 }, { "material", 1 }, { "click", 1 }, { "snap", 1 }, { "cutoff", 1 }, { "qbite", 1 }, { "duck", 1 }, { "kicknote", 127 }, { "stress", 1 }, { "tight", 1 }, { "ducksrc", 1 }, { "output", 6 } } },
    { "setup-changed", 2, { { "octave", 0 }, { "kicknote", 38 }, { "tight", 0.8f }, { "ducksrc", 0 } } },
    { "output-quiet", 4, { { "output", -24 }, { "material", 0.5f } } },
    { "output-loud", 7, { { "output", 6 }, { "stress", 0.3f }, { "duck", 0.95f } } },
};

// ---- the scenario -------------------------------------------------------------
// A DAW reopening a project: a fresh instance, the state restored, prepared
// at 48 kHz for blocks of 256, the transport stopped; a bass note at sample
// 0, the state's own kick note at 3000 and the bass note's release at 6000,
// 0.2 s in all.
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kLength = 9600;
constexpr int kBassNote = 33;

struct StoppedTransport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (false);
        info.setBpm (120.0);
        info.setPpqPosition (0.0);
        info.setTimeInSamples (0);
        return info;
    }
};

// Both output channels, one after the other.
std::array<std::vector<float>, 2> render (BultaProcessor& p, int kickNote)
{
    StoppedTransport transport;
    p.setPlayHead (&transport);
    p.prepareToPlay (kRate, kBlock);

    const std::pair<int, juce::MidiMessage> events[] = {
        { 0, juce::MidiMessage::noteOn (1, kBassNote, (juce::uint8) 100) },
        { 3000, juce::MidiMessage::noteOn (1, kickNote, (juce::uint8) 127) },
        { 6000, juce::MidiMessage::noteOff (1, kBassNote) },
    };

    std::array<std::vector<float>, 2> out;
    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), kBlock);
    for (int start = 0; start < kLength; start += kBlock)
    {
        const int n = std::min (kBlock, kLength - start);
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        buffer.clear();
        juce::MidiBuffer midi;
        for (const auto& [sample, message] : events)
            if (sample >= start && sample < start + n)
                midi.addEvent (message, sample - start);
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out[(size_t) ch].insert (out[(size_t) ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n);
    }
    p.releaseResources();
    p.setPlayHead (nullptr);
    return out;
}

// ---- the files -------------------------------------------------------------------
juce::File dataFolder()
{
    if (const auto* writeTo = std::getenv ("BULTA_WRITE_GOLDEN_STATES"); writeTo != nullptr && *writeTo != 0)
        return juce::File (juce::String::fromUTF8 (writeTo));
    return juce::File (__FILE__).getParentDirectory().getSiblingFile ("data").getChildFile ("states");
}

bool recording()
{
    const auto* writeTo = std::getenv ("BULTA_WRITE_GOLDEN_STATES");
    return writeTo != nullptr && *writeTo != 0;
}

juce::MemoryBlock readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// The expected outcome of a restore: sounds.csv, one line a sound:
// name,program,<the fifteen plain values in kIds order>, each printed with
// nine significant digits so that it reads back as the same float.
struct Expected
{
    int program = -1;
    std::array<float, kIds.size()> values {};
};

using Manifest = std::map<std::string, Expected>;

Manifest readManifest (const juce::File& file)
{
    Manifest manifest;
    std::ifstream in (file.getFullPathName().toStdString());
    std::string line;
    while (std::getline (in, line))
    {
        if (line.empty() || line[0] == '#' || line.rfind ("name,", 0) == 0)
            continue;
        std::istringstream fields (line);
        std::string name, field;
        std::getline (fields, name, ',');
        Expected e;
        std::getline (fields, field, ',');
        e.program = std::stoi (field);
        for (auto& v : e.values)
        {
            std::getline (fields, field, ',');
            v = std::strtof (field.c_str(), nullptr);
        }
        manifest[name] = e;
    }
    return manifest;
}

void writeManifest (const juce::File& file, const Manifest& manifest)
{
    std::ofstream out (file.getFullPathName().toStdString());
    out << "# The program index and the fifteen plain values each saved state restores to.\n";
    out << "name,program";
    for (const auto* id : kIds)
        out << ',' << id;
    out << '\n';
    for (const auto& sound : kSounds)
    {
        const auto found = manifest.find (sound.name);
        if (found == manifest.end())
            continue;
        out << sound.name << ',' << found->second.program;
        for (const auto v : found->second.values)
        {
            char text[32];
            std::snprintf (text, sizeof (text), "%.9g", (double) v);
            out << ',' << text;
        }
        out << '\n';
    }
}

// ---- the three saved forms, as the processor block ------------------------------
// JUCE's VST3 hosting saves <VST3PluginState> with the component's stream in
// base 64 under <IComponent>. JUCE's VST3 wrapper writes the processor's
// block into that stream followed by data of its own: a zero int64, its
// private data, that data's size as an int64 and the text "JUCEPrivateData".
// The wrapper hands the processor what is left without that tail.
juce::MemoryBlock blockFromVst3 (const juce::MemoryBlock& saved)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    if (xml == nullptr || ! xml->hasTagName ("VST3PluginState") || xml->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock stream;
    stream.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());

    const juce::String marker ("JUCEPrivateData");
    const auto markerSize = (size_t) marker.length();
    if (stream.getSize() < markerSize + 16
        || juce::String (stream.begin() + stream.getSize() - markerSize, markerSize) != marker)
        return {};
    const auto privateSize = (size_t) juce::ByteOrder::littleEndianInt64 (stream.begin() + stream.getSize() - markerSize - 8);
    const auto tail = markerSize + 16 + privateSize;
    if (tail > stream.getSize())
        return {};
    return { stream.getData(), stream.getSize() - tail };
}

// JUCE's LV2 wrapper stores the block as one state property, <URI:StateString>,
// in base 64.
juce::MemoryBlock blockFromLv2 (const juce::MemoryBlock& saved)
{
    const auto turtle = saved.toString();
    const auto key = juce::String (":StateString> \"");
    const auto start = turtle.indexOf (key);
    if (start < 0)
        return {};
    const auto from = start + key.length();
    juce::MemoryBlock block;
    block.fromBase64Encoding (turtle.substring (from, turtle.indexOfChar (from, '"')));
    return block;
}

struct Form
{
    const char* suffix;
    juce::MemoryBlock (*toBlock) (const juce::MemoryBlock&);
};

const Form kForms[] = {
    { ".processor.bin", [] (const juce::MemoryBlock& b) { return b; } },
    { ".vst3.bin", blockFromVst3 },
    { ".lv2.ttl", blockFromLv2 },
};

// ---- comparing ----------------------------------------------------------------------
// The render's fast maths picks the AVX2 build or the portable one at run
// time; each stays within -90 dB of the exact formulas, so two renders of
// the same notes differ by at most twice that amplitude: -84 dB. A residual
// below that, relative to the recording's energy, is the same sound; a
// restored value or program that differs, or any change in the voice, is
// far louder.
constexpr double kToleranceDb = -84.0;

// Residual energy of both channels against the recorded channel, in dB
// relative to the recording's energy.
double residualDb (const std::array<std::vector<float>, 2>& rendered, const std::vector<float>& recorded)
{
    double residual = 0.0, energy = 0.0;
    for (const auto& channel : rendered)
        for (size_t i = 0; i < recorded.size(); ++i)
        {
            const auto d = (double) channel[i] - recorded[i];
            residual += d * d;
            energy += (double) recorded[i] * recorded[i];
        }
    return 10.0 * std::log10 (std::max (residual, 1.0e-300) / energy);
}

std::vector<float> readRender (const juce::File& file)
{
    const auto bytes = readBytes (file);
    std::vector<float> samples (bytes.getSize() / 4);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto bits = juce::ByteOrder::littleEndianInt (bytes.begin() + 4 * i);
        std::memcpy (&samples[i], &bits, 4);
    }
    return samples;
}

void writeRender (const juce::File& file, const std::vector<float>& samples)
{
    juce::MemoryOutputStream out;
    for (const auto s : samples)
        out.writeFloat (s); // little-endian
    file.replaceWithData (out.getData(), out.getDataSize());
}

Expected restoredState (BultaProcessor& p)
{
    Expected e;
    e.program = p.getCurrentProgram();
    for (size_t i = 0; i < kIds.size(); ++i)
        e.values[i] = p.apvts.getRawParameterValue (kIds[i])->load();
    return e;
}

// The maths builds this processor can run: the portable one, and the AVX2
// one where the voice picks it (an x86-64 with AVX2 and FMA).
std::vector<bool> renderBuilds()
{
    std::vector<bool> builds { false };
    const bulta::Engine probe; // prepared by its constructor, which picks the build
    if (probe.wideRender)
        builds.push_back (true);
    return builds;
}

struct UseBuild
{
    explicit UseBuild (bool wide) { bulta::Engine::wideRenderAllowed = wide; }
    ~UseBuild() { bulta::Engine::wideRenderAllowed = true; }
};

class GoldenStates : public ::testing::TestWithParam<Sound>
{
protected:
    juce::File file (const char* suffix) const { return dataFolder().getChildFile (juce::String (GetParam().name) + suffix); }

    // Today's processor makes the sound and saves it; the render comes from
    // the portable build, which every x86-64 runs.
    void record() const
    {
        const auto& sound = GetParam();
        BultaProcessor made;
        made.setCurrentProgram (sound.program);
        for (const auto& edit : sound.edits)
        {
            auto* parameter = made.apvts.getParameter (edit.id);
            ASSERT_NE (parameter, nullptr) << edit.id;
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (edit.plain));
        }
        juce::MemoryBlock block;
        made.getStateInformation (block);
        ASSERT_TRUE (file (".processor.bin").replaceWithData (block.getData(), block.getSize()));

        const auto expected = restoredState (made);
        BultaProcessor reopened;
        reopened.setStateInformation (block.getData(), (int) block.getSize());
        ASSERT_EQ (restoredState (reopened).values, expected.values);

        UseBuild portable (false);
        const auto rendered = render (reopened, (int) expected.values[10]);
        ASSERT_GT (std::abs (*std::max_element (rendered[0].begin(), rendered[0].end(), [] (float a, float b) { return std::abs (a) < std::abs (b); })), 1.0e-3f)
            << "a silent render would catch no fault";
        writeRender (file (".render.f32"), rendered[0]);

        const auto manifestFile = dataFolder().getChildFile ("sounds.csv");
        auto manifest = readManifest (manifestFile);
        manifest[sound.name] = expected;
        writeManifest (manifestFile, manifest);
    }
};

TEST_P (GoldenStates, RestoreToTheSameValuesAndPlayTheSameSamples)
{
    if (recording())
    {
        ASSERT_TRUE (dataFolder().createDirectory());
        record();
        return;
    }

    const auto manifest = readManifest (dataFolder().getChildFile ("sounds.csv"));
    const auto found = manifest.find (GetParam().name);
    ASSERT_NE (found, manifest.end()) << "no " << GetParam().name << " in sounds.csv";
    const auto& expected = found->second;
    const auto recorded = readRender (file (".render.f32"));
    ASSERT_EQ (recorded.size(), (size_t) kLength);

    for (const auto& form : kForms)
    {
        SCOPED_TRACE (form.suffix);
        const auto saved = readBytes (file (form.suffix));
        ASSERT_GT (saved.getSize(), 0u) << file (form.suffix).getFullPathName();
        const auto block = form.toBlock (saved);
        ASSERT_GT (block.getSize(), 8u);

        for (const auto wide : renderBuilds())
        {
            SCOPED_TRACE (wide ? "AVX2 build" : "portable build");
            UseBuild build (wide);
            BultaProcessor reopened;
            reopened.setStateInformation (block.getData(), (int) block.getSize());

            const auto restored = restoredState (reopened);
            EXPECT_EQ (restored.program, expected.program);
            for (size_t i = 0; i < kIds.size(); ++i)
                EXPECT_EQ (restored.values[i], expected.values[i]) << kIds[i];

            const auto db = residualDb (render (reopened, (int) expected.values[10]), recorded);
            EXPECT_LT (db, kToleranceDb);
            RecordProperty (std::string (form.suffix + 1) + (wide ? "_avx2" : "_portable") + "_residual_db", std::to_string (db));
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Sounds, GoldenStates, ::testing::ValuesIn (kSounds), [] (const auto& sound) {
    return juce::String (sound.param.name).replaceCharacter ('-', '_').toStdString();
});
} // namespace
