// The processor's audio thread: prepare, block processing with MIDI, the
// kick sources of ducking, bypass and the meters. No locks, no allocation
// after prepare.
#include "engine/BeatClock.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Largest piece rendered at once; longer host blocks are rendered in pieces.
constexpr int kMaxPiece = 1 << 16;
// blockMidi room: events per piece beyond one beat kick per sample.
constexpr int kReservedHostEvents = 2048;
constexpr int kBytesPerEvent = 9; // MidiBuffer: position, size, three data bytes

float rawValue (const std::atomic<float>* value, const bulta::params::Definition& definition) noexcept
{
    return definition.sanitise (value != nullptr ? value->load (std::memory_order_relaxed) : definition.def);
}

int rawInteger (const std::atomic<float>* value, const bulta::params::Definition& definition) noexcept
{
    // Sanitised values are finite and small: the conversion cannot overflow.
    return static_cast<int> (std::nearbyint (rawValue (value, definition))); // halves to even
}

// Notes, pitch bend and the controllers 64, 120, 121 and 123 of at least
// three bytes: the only events the voice can act on, so blockMidi's reserved
// room is never spent on others. While bypassed no note starts; releases,
// the pedal and the bend still reach the voice.
bool wanted (const juce::MidiMessageMetadata& event, bool bypassed) noexcept
{
    if (event.numBytes < 3)
        return false;
    const int kind = event.data[0] & 0xf0;
    const int controller = event.data[1];
    const bool control = kind == 0xb0 && (controller == 64 || controller == 120 || controller == 121 || controller == 123);
    const bool noteOff = kind == 0x80 || (kind == 0x90 && event.data[2] == 0);
    return control || noteOff || kind == 0xe0 || (kind == 0x90 && ! bypassed);
}
} // namespace

void BultaProcessor::readParameters() noexcept
{
    namespace p = bulta::params;
    auto& t = engine.target;
    for (size_t i = 0; i < p::kParameters.size(); ++i)
    {
        const auto& definition = p::kParameters[i];
        if (definition.real != nullptr)
            t.*definition.real = rawValue (raw.values[i], definition);
        else if (definition.integer != nullptr)
            t.*definition.integer = rawInteger (raw.values[i], definition);
    }
    constexpr auto ducksrc = p::indexOf (bulta::ids::ducksrc);
    static_assert (ducksrc < p::kParameters.size());
    beatDucking = rawValue (raw.values[ducksrc], p::kParameters[ducksrc]) > 0.5f;
    engine.setMidiSettings (bulta::MidiSettings::unpacked (midiSettingsWord.load (std::memory_order_relaxed)));
}

void BultaProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    readParameters();
    // A rate the voice cannot use (0, negative, not finite, absurd) keeps the
    // last usable one.
    if (bulta::isUsableSampleRate (sampleRate))
        hostRate = sampleRate;
    engine.prepare (static_cast<float> (hostRate));

    const int piece = std::clamp (maximumExpectedSamplesPerBlock, 1, kMaxPiece);
    renderBuffer.assign (static_cast<size_t> (piece), 0.0f);
    blockMidi.clear();
    blockMidi.ensureSize (static_cast<size_t> (piece + kReservedHostEvents) * kBytesPerEvent);

    sidechain.prepare (engine.sampleRate, hostRate);
    rollingPosition.stop();
}

void BultaProcessor::releaseResources() {}

double BultaProcessor::getTailLengthSeconds() const
{
    return std::numeric_limits<double>::infinity();
}

void BultaProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    readParameters();
    renderBlock (buffer, midi, false);
    publishMeters();
}

void BultaProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The voice runs on unheard, so a release that starts here is over when
    // the bypass ends; the framework's default would pass the sidechain on.
    const juce::ScopedNoDenormals noDenormals;
    readParameters();
    renderBlock (buffer, midi, true);
    publishMeters();
}

void BultaProcessor::renderBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool bypassed) noexcept
{
    const int n = buffer.getNumSamples();
    const auto transport = playingTransport (n, bypassed);

    // Before the first prepare the buffer is empty: render through a small
    // piece on the stack instead.
    float unprepared[64];
    float* const out = renderBuffer.empty() ? unprepared : renderBuffer.data();
    const int pieceSize = renderBuffer.empty() ? 64 : static_cast<int> (renderBuffer.size());

    const int outputs = std::min (buffer.getNumChannels(), getTotalNumOutputChannels());
    int start = 0;
    do
    {
        const int length = std::min (pieceSize, n - start);
        collectEvents (buffer, midi, start, length, transport, bypassed);

        int rendered = 0;
        for (const auto event : blockMidi)
        {
            const int at = std::clamp (event.samplePosition, 0, length);
            engine.render (out + rendered, at - rendered);
            rendered = std::max (rendered, at);
            engine.handleMidi (event.data, event.numBytes);
        }
        engine.render (out + rendered, length - rendered);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            if (ch < outputs && ! bypassed)
                buffer.copyFrom (ch, start, out, length);
            else
                buffer.clear (ch, start, length);
        }
        start += length;
    } while (start < n);
}

std::optional<BultaProcessor::Transport> BultaProcessor::playingTransport (int n, bool bypassed) noexcept
{
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    if (! bypassed && beatDucking)
        if (auto* head = getPlayHead())
            position = head->getPosition();

    const auto ppq = position.hasValue() && position->getIsPlaying() ? position->getPpqPosition() : juce::nullopt;
    if (! ppq.hasValue())
    {
        rollingPosition.stop();
        return std::nullopt;
    }
    Transport transport;
    transport.bpm = position->getBpm().orFallback (120.0);
    const auto sample = position->getTimeInSamples();
    transport.ppq = rollingPosition.blockStart (*ppq, transport.bpm,
                                                sample.hasValue() ? std::optional<std::int64_t> (*sample) : std::nullopt,
                                                n, hostRate);
    return transport;
}

void BultaProcessor::collectEvents (const juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int start,
                                    int length, const std::optional<Transport>& transport, bool bypassed) noexcept
{
    blockMidi.clear();
    const int n = buffer.getNumSamples();
    const bool lastPiece = start + length >= n;

    // Host events, each at the nearest sample of the block, so none is lost.
    for (const auto event : midi)
    {
        const int at = std::clamp (event.samplePosition, 0, std::max (n - 1, 0));
        if (at < start)
            continue;
        if (at >= start + length && ! lastPiece)
            break;
        if (wanted (event, bypassed))
            blockMidi.addEvent (event.data, 3, at - start);
    }
    if (bypassed || length < 1)
        return;

    // Sidechain onsets, read before the output overwrites the input channels.
    if (getBusCount (true) > 0)
    {
        const auto* bus = getBus (true, 0);
        const int channels = bus != nullptr && bus->isEnabled() ? bus->getNumberOfChannels() : 0;
        const int first = channels > 0 ? bus->getChannelIndexInProcessBlockBuffer (0) : -1;
        if (first >= 0 && first < buffer.getNumChannels())
        {
            const int second = channels > 1 && first + 1 < buffer.getNumChannels() ? first + 1 : first;
            sidechain.process (buffer.getReadPointer (first, start), buffer.getReadPointer (second, start), length,
                               [this] (int i) { addKick (i); });
        }
    }

    // A kick on every beat of a playing transport.
    if (transport)
    {
        const double pieceStart = transport->ppq + start * bulta::BeatClock::beatsPerSample (transport->bpm, hostRate);
        bulta::BeatClock::forEachBeat (pieceStart, transport->bpm, hostRate, length, [this] (int i) { addKick (i); });
    }
}

void BultaProcessor::addKick (int position) noexcept
{
    // On the kick channel, so the voice takes it for the kick note.
    const int channel = std::max (engine.midiSettings().kickChannel, 1);
    const std::uint8_t kick[3] { static_cast<std::uint8_t> (0x90 | (channel - 1)),
                                 static_cast<std::uint8_t> (engine.target.kicknote & 0x7f), 0x7f };
    blockMidi.addEvent (kick, 3, position);
}

void BultaProcessor::publishMeters() noexcept
{
    outputLevel.store (engine.peak);
    duckLevel.store (engine.duckDepth);
}
