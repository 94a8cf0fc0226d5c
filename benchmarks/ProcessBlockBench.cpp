// Whole processBlock calls with MIDI, a sidechain and a playing transport.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <vector>

using namespace bulta::bench;

namespace
{
// Answers with a transport that is playing at 124 BPM. The position is in quarter notes, derived
// from samplesSoFar: 24000 samples give 24000 * 124 / 60 / 48000, about 1.033. The benchmark loop
// has to set samplesSoFar before each processBlock call, or the beat would stand still.
struct Transport : juce::AudioPlayHead
{
    long samplesSoFar = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (124.0);
        info.setPpqPosition (static_cast<double> (samplesSoFar) * (124.0 / 60.0 / kRate));
        return info;
    }
};

void ProcessBlock (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (0));
    BultaProcessor proc;
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    proc.setBusesLayout (layout);
    Transport transport;
    proc.setPlayHead (&transport);
    proc.prepareToPlay (kRate, block);

    // One second of material, looped: a kick on the sidechain every 0.5 s
    // and a note every 0.25 s (on, then off 0.2 s later; one in five is the
    // kick note 36, which ducks instead of playing).
    const long loop = static_cast<long> (kRate);
    std::vector<float> sidechain (static_cast<size_t> (loop));
    for (long i = 0; i < loop; ++i)
    {
        // t restarts every 24000 samples. By then exp(-0.5 / 0.03) is below 1e-7, so one kick has
        // died out before the next begins.
        const double t = static_cast<double> (i % 24000) / kRate;
        sidechain[static_cast<size_t> (i)] = static_cast<float> (0.8 * std::sin (2 * M_PI * 60 * t) * std::exp (-t / 0.03));
    }
    // Whole blocks only, so reads stay inside sidechain. A block of 512 gives 93 blocks, or 47616
    // samples; 2048 gives 23, or 47104. The last event, the note off at sample 45600, still fits
    // in both.
    const int blocksPerLoop = static_cast<int> (loop / block);
    std::vector<juce::MidiBuffer> midi (static_cast<size_t> (blocksPerLoop));
    for (int b = 0; b < blocksPerLoop; ++b)
        for (long s = static_cast<long> (b) * block; s < static_cast<long> (b + 1) * block; ++s)
        {
            const int pos = static_cast<int> (s - static_cast<long> (b) * block);
            if (s % 12000 == 0)
            {
                // s / 12000 runs from 0 to 3 within the loop, giving notes 33, 34, 35 and 36. The
                // note off below computes the same number 9600 samples later, so the two match.
                const std::uint8_t m[3] { 0x90, static_cast<std::uint8_t> (33 + (s / 12000) % 5), 100 };
                midi[static_cast<size_t> (b)].addEvent (m, 3, pos);
            }
            if (s % 12000 == 9600)
            {
                const std::uint8_t m[3] { 0x80, static_cast<std::uint8_t> (33 + (s / 12000) % 5), 0 };
                midi[static_cast<size_t> (b)].addEvent (m, 3, pos);
            }
        }

    juce::AudioBuffer<float> buffer (2, block);
    long done = 0;
    for (auto _ : state)
    {
        const int b = static_cast<int> ((done / block) % blocksPerLoop);
        const size_t from = static_cast<size_t> (b) * static_cast<size_t> (block);
        // processBlock works in place, so the input is copied in afresh for each call; otherwise
        // the previous output would become the next sidechain. The copy is part of the measured
        // time.
        buffer.copyFrom (0, 0, sidechain.data() + from, block);
        buffer.copyFrom (1, 0, sidechain.data() + from, block);
        // The material wraps around but done does not, so the transport moves on without jumping
        // back.
        transport.samplesSoFar = done;
        proc.processBlock (buffer, midi[static_cast<size_t> (b)]);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        done += block;
    }
    reportSpeed (state, static_cast<double> (done));
}
} // namespace

BENCHMARK (ProcessBlock)->Arg (32)->Arg (128)->Arg (512)->Arg (2048);
