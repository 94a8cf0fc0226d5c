// The processor's audio thread: prepare, block processing with MIDI, the
// kick sources of ducking, bypass and the meters. No locks, no allocation
// after construction (prepareToPlay sizes the buffers).
#include "engine/BeatClock.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Largest piece rendered at once; longer host blocks are rendered in pieces.
constexpr int kMaxPiece = 1 << 16;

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
// three bytes: the only events the voice can act on. While bypassed no note
// starts; releases, the pedal and the bend still reach the voice.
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
    // The wrappers set the offline flag before they prepare (VST3: its
    // process mode in setupProcessing) and before every block (VST3: each
    // process call; LV2: the host's freewheeling port at every run).
    engine.setQuality (bulta::qualityFor (qualityChoiceValue.load (std::memory_order_relaxed), isNonRealtime()));
}

void BultaProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    readParameters();
    // A rate the voice cannot use (0, negative, not finite, absurd) keeps the
    // last usable one.
    if (bulta::isUsableSampleRate (sampleRate))
        hostRate = sampleRate;
    engine.prepare (static_cast<float> (hostRate));

    reserveRenderRoom (std::clamp (maximumExpectedSamplesPerBlock, 1, kMaxPiece));

    sidechain.prepare (engine.sampleRate, hostRate);
    rollingPosition.stop();
    publish();
}

void BultaProcessor::reserveRenderRoom (int piece)
{
    renderBuffer.assign (static_cast<size_t> (piece), 0.0f);
    // At most one sidechain onset and one beat per sample.
    kicks.assign (2 * static_cast<size_t> (piece), 0);
    kickCount = 0;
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
    publish();
}

void BultaProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The voice runs on unheard, so a release that starts here is over when
    // the bypass ends; the framework's default would pass the sidechain on.
    const juce::ScopedNoDenormals noDenormals;
    readParameters();
    renderBlock (buffer, midi, true);
    publish();
}

void BultaProcessor::renderBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool bypassed) noexcept
{
    const int n = buffer.getNumSamples();
    const auto transport = playingTransport (n, bypassed);
    float* const out = renderBuffer.data();
    const int pieceSize = static_cast<int> (renderBuffer.size());

    // The host's events go to the voice straight from its buffer, each at the
    // nearest sample of the block (events outside it count at its first or
    // last sample, so none is lost), in the host's order. At the same sample
    // they come before the kicks of the sidechain and the beat clock.
    auto hostEvent = midi.cbegin();
    const auto hostEnd = midi.cend();
    const auto samplePositionOf = [n] (const juce::MidiMessageMetadata& event) {
        return std::clamp (event.samplePosition, 0, std::max (n - 1, 0));
    };

    const int outputs = std::min (buffer.getNumChannels(), getTotalNumOutputChannels());
    int start = 0;
    do
    {
        const int length = std::min (pieceSize, n - start);
        const int end = start + length;
        collectKicks (buffer, start, length, transport, bypassed);

        int rendered = 0;
        const auto renderTo = [&] (int at) {
            at = std::clamp (at, rendered, length);
            engine.render (out + rendered, at - rendered);
            rendered = at;
        };
        int kick = 0;
        for (;;)
        {
            // The last piece takes every event left (a block of no samples
            // too: its events still act).
            const bool hostLeft = hostEvent != hostEnd && (end >= n || samplePositionOf (*hostEvent) < end);
            const int hostAt = hostLeft ? samplePositionOf (*hostEvent) - start : std::numeric_limits<int>::max();
            if (kick < kickCount && kicks[static_cast<size_t> (kick)] < hostAt)
            {
                renderTo (kicks[static_cast<size_t> (kick++)]);
                playKick();
            }
            else if (hostLeft)
            {
                const auto event = *hostEvent++;
                if (wanted (event, bypassed))
                {
                    renderTo (hostAt);
                    engine.handleMidi (event.data, 3);
                }
            }
            else
                break;
        }
        renderTo (length);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            if (ch < outputs && ! bypassed)
                buffer.copyFrom (ch, start, out, length);
            else
                buffer.clear (ch, start, length);
        }
        start = end;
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

void BultaProcessor::collectKicks (const juce::AudioBuffer<float>& buffer, int start, int length,
                                   const std::optional<Transport>& transport, bool bypassed) noexcept
{
    kickCount = 0;
    if (bypassed || length < 1)
        return;
    const auto addKick = [this] (int i) { kicks[static_cast<size_t> (kickCount++)] = i; };

    // Sidechain onsets, read before the output overwrites the input channels.
    if (getBusCount (true) > 0)
    {
        const auto* bus = getBus (true, 0);
        const int channels = bus != nullptr && bus->isEnabled() ? bus->getNumberOfChannels() : 0;
        const int first = channels > 0 ? bus->getChannelIndexInProcessBlockBuffer (0) : -1;
        if (first >= 0 && first < buffer.getNumChannels())
        {
            const int second = channels > 1 && first + 1 < buffer.getNumChannels() ? first + 1 : first;
            sidechain.process (buffer.getReadPointer (first, start), buffer.getReadPointer (second, start), length, addKick);
        }
    }
    const int onsets = kickCount;

    // A kick on every beat of a playing transport.
    if (transport)
    {
        const double pieceStart = transport->ppq + start * bulta::BeatClock::beatsPerSample (transport->bpm, hostRate);
        bulta::BeatClock::forEachBeat (pieceStart, transport->bpm, hostRate, length, addKick);
    }

    // Both lists ascend; one ascending list of them (each kick is the same
    // event, so the order within a sample does not matter).
    if (onsets > 0 && onsets < kickCount)
        std::sort (kicks.begin(), kicks.begin() + kickCount);
}

void BultaProcessor::playKick() noexcept
{
    // On the kick channel, so the voice takes it for the kick note.
    const int channel = std::max (engine.midiSettings().kickChannel, 1);
    const std::uint8_t kick[3] { static_cast<std::uint8_t> (0x90 | (channel - 1)),
                                 static_cast<std::uint8_t> (engine.target.kicknote & 0x7f), 0x7f };
    engine.handleMidi (kick, 3);
}

void BultaProcessor::publish() noexcept
{
    outputLevel.store (engine.mixer.peak);
    duckLevel.store (engine.mixer.duckDepth);
    renderedQuality.store (engine.quality(), std::memory_order_relaxed);
}
