#pragma once

#include "engine/FloatMode.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace bulta::test
{
// A transport playing from position 0 at a fixed tempo; positions are
// computed the way hosts do, samplesSoFar * quarter notes per sample. It also
// records the floating-point mode it is asked from (inside processBlock).
// A host may round the position it reports to its own resolution (`tick`,
// in quarter notes) and may report its sample position as well.
struct PlayingTransport : juce::AudioPlayHead
{
    double bpm = 120.0, rate = 48000.0;
    long samplesSoFar = 0;
    double tick = 0.0; // 0: exact
    bool reportsSamples = false;
    fpmode::Word fpModeSeen = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        const_cast<PlayingTransport*> (this)->fpModeSeen = fpmode::read();
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (bpm);
        const double ppq = static_cast<double> (samplesSoFar) * (bpm / 60.0 / rate);
        info.setPpqPosition (tick > 0.0 ? std::round (ppq / tick) * tick : ppq);
        if (reportsSamples)
            info.setTimeInSamples (samplesSoFar);
        return info;
    }
};

struct Event
{
    long sample;
    std::vector<std::uint8_t> bytes;
};

inline Event on (long s, int note, int velocity = 100) { return { s, { 0x90, (std::uint8_t) note, (std::uint8_t) velocity } }; }
inline Event off (long s, int note) { return { s, { 0x80, (std::uint8_t) note, 0x40 } }; }
inline Event cc (long s, int controller) { return { s, { 0xb0, (std::uint8_t) controller, 0 } }; }

// A processor with a stereo (or mono) output and an enabled stereo sidechain,
// prepared, and a way to play a whole timeline through it in blocks.
struct Harness
{
    std::unique_ptr<BultaProcessor> proc = std::make_unique<BultaProcessor>();
    PlayingTransport transport;
    bool useTransport = false;

    explicit Harness (double rate = 48000.0, int block = 512, bool monoOutput = false, bool prepare = true)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (monoOutput ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        EXPECT_TRUE (proc->setBusesLayout (layout));
        transport.rate = rate;
        if (prepare)
            proc->prepareToPlay (rate, block);
    }

    void set (const char* id, float plain) { proc->apvts.getRawParameterValue (id)->store (plain); }

    void playTransport (bool play)
    {
        useTransport = play;
        proc->setPlayHead (play ? &transport : nullptr);
    }

    // Plays `total` samples in blocks of `block`; `sidechain` (if not empty)
    // is fed to both input channels. Returns output channel 0 and checks that
    // every other output channel carries the same samples.
    std::vector<float> play (const std::vector<Event>& events, long total, int block,
                             const std::vector<float>& sidechain = {}, bool bypassed = false)
    {
        std::vector<float> out;
        out.reserve (static_cast<size_t> (total));
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (long done = 0; done < total; done += block)
        {
            const int n = static_cast<int> (std::min<long> (block, total - done));
            buffer.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, sidechain.empty() ? 0.0f : sidechain[static_cast<size_t> (done + i)]);
            midi.clear();
            for (const auto& e : events)
                if (e.sample >= done && e.sample < done + n)
                    midi.addEvent (e.bytes.data(), static_cast<int> (e.bytes.size()), static_cast<int> (e.sample - done));
            transport.samplesSoFar = done;
            if (bypassed)
                proc->processBlockBypassed (buffer, midi);
            else
                proc->processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
            {
                out.push_back (buffer.getSample (0, i));
                if (proc->getTotalNumOutputChannels() > 1)
                {
                    EXPECT_EQ (buffer.getSample (1, i), buffer.getSample (0, i));
                }
            }
        }
        return out;
    }
};

inline float peakOf (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        p = std::max (p, std::fabs (x[i]));
    return p;
}

// Decaying 60 Hz kick-like hits at the given samples.
inline std::vector<float> kickHits (std::initializer_list<long> starts, long total, double rate = 48000.0)
{
    std::vector<float> x (static_cast<size_t> (total), 0.0f);
    for (const long s : starts)
        for (long i = s; i < total; ++i)
        {
            const double t = static_cast<double> (i - s) / rate;
            x[static_cast<size_t> (i)] += static_cast<float> (0.8 * std::sin (2 * M_PI * 60 * t) * std::exp (-t / 0.03));
        }
    return x;
}
} // namespace bulta::test
