// Renders a note list through BultaProcessor offline, the way a VST3 host
// plays it, into a 32-bit float WAV: the reference that a DAW's export of the
// same notes is compared with (scripts/ardour-test.sh).
//
//   bulta_render_notes --notes FILE --out FILE.wav [--sidechain FILE.wav]
//       [--program N] [--bpm B] [--stopped] [--block N] [--rate R]
//       [--seconds S] [--quality normal|hq|hqrender] [--offline]
//
// The note list has one event a line, "sample note velocity on|off"; blank
// lines and lines starting with # are skipped. The sidechain WAV (16/24/32-bit
// integer or 32-bit float, mono or stereo) feeds the sidechain bus; a mono
// file feeds both channels. Unless --stopped, a play head reports a playing
// transport from position 0: ppq = sample / rate * bpm / 60 at the first
// sample of each block. The output WAV has the processor's stereo output.
// --quality sets the setup view's quality (default normal); --offline renders
// as a host does while exporting (the processor's non-realtime flag), which
// "HQ when rendering" (hqrender) follows.
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Settings for one render. An empty notes or out path means the option was not given, which
// parseOptions rejects; an empty sidechain path means silence on the sidechain input. With the
// defaults a render is 6.0 * 48000 = 288000 frames long.
struct Options
{
    std::string notes, out, sidechain;
    int program = 0;
    double bpm = 120.0;
    bool playing = true;
    int block = 1024;
    double rate = 48000.0;
    double seconds = 6.0;
    bulta::QualityChoice quality = bulta::QualityChoice::normal;
    bool offline = false;
};

// One line of the note list. The position is an absolute frame counted from the start of the
// render, and render turns it into an offset inside a block.
struct NoteEvent
{
    long sample;
    int note, velocity;
    bool on;
};

// A VST3 host's transport: playing from position 0 at a fixed tempo in 4/4.
struct Transport : juce::AudioPlayHead
{
    double bpm = 120.0, rate = 48000.0;
    // Moved on by render before each block, so the processor sees the position of that block's
    // first frame.
    long sample = 0;
    bool playing = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (sample);
        info.setTimeInSeconds (static_cast<double> (sample) / rate);
        // Quarter notes since the start: frame 72000 at 48000 Hz and 120 bpm is 1.5 s, so 3.0. The
        // rate must be the one the processor is prepared with, or the beat drifts against the
        // audio.
        info.setPpqPosition (static_cast<double> (sample) / rate * bpm / 60.0);
        return info;
    }
};

// Fills o from the command line, with a later repeat of an option overriding an earlier one.
// Returns false for an unknown option, a missing value, an unknown quality word or settings that
// cannot be rendered.
bool parseOptions (int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        // The two flags are tested before this is used, so they may stand last. The branches below
        // it read argv[++i] without a check of their own, so a new option with a value belongs
        // after the hasValue test.
        const bool hasValue = i + 1 < argc;
        if (a == "--stopped")
            o.playing = false;
        else if (a == "--offline")
            o.offline = true;
        else if (! hasValue)
            return false;
        else if (a == "--notes")
            o.notes = argv[++i];
        else if (a == "--out")
            o.out = argv[++i];
        else if (a == "--sidechain")
            o.sidechain = argv[++i];
        else if (a == "--program")
            o.program = std::stoi (argv[++i]);
        else if (a == "--bpm")
            o.bpm = std::stod (argv[++i]);
        else if (a == "--block")
            o.block = std::stoi (argv[++i]);
        else if (a == "--rate")
            o.rate = std::stod (argv[++i]);
        else if (a == "--seconds")
            o.seconds = std::stod (argv[++i]);
        else if (a == "--quality")
        {
            const std::string q = argv[++i];
            if (q == "normal")
                o.quality = bulta::QualityChoice::normal;
            else if (q == "hq")
                o.quality = bulta::QualityChoice::hq;
            else if (q == "hqrender")
                o.quality = bulta::QualityChoice::hqWhenRendering;
            else
                return false;
        }
        else
            return false;
    }
    // A block size of zero would keep render's loop from advancing, so it is refused here along
    // with empty lengths and rates.
    return ! o.notes.empty() && ! o.out.empty() && o.block > 0 && o.rate > 0.0 && o.seconds > 0.0;
}

// Appends the events of the file and sorts them by position, which render relies on because it
// walks the list only once. One malformed line fails the whole read; text after the fourth field
// is ignored.
bool readNotes (const std::string& path, std::vector<NoteEvent>& events)
{
    std::ifstream in (path);
    if (! in)
        return false;
    std::string line;
    while (std::getline (in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields (line);
        NoteEvent e {};
        std::string kind;
        if (! (fields >> e.sample >> e.note >> e.velocity >> kind) || (kind != "on" && kind != "off"))
            return false;
        e.on = kind == "on";
        events.push_back (e);
    }
    // Equal positions keep their order in the file.
    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });
    return true;
}

// Reads four bytes, low byte first, whatever the host's byte order. The casts come before the
// shifts so that a top byte of 128 or more is not shifted into the sign bit of an int.
std::uint32_t le32 (const unsigned char* p)
{
    return static_cast<std::uint32_t> (p[0]) | (static_cast<std::uint32_t> (p[1]) << 8)
           | (static_cast<std::uint32_t> (p[2]) << 16) | (static_cast<std::uint32_t> (p[3]) << 24);
}

// Reads a PCM or float WAV into one vector per channel (at most two).
bool readWav (const std::string& path, std::vector<std::vector<float>>& channels)
{
    std::ifstream in (path, std::ios::binary);
    const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    // A file that could not be opened gives no bytes and is turned down by the size test, which
    // also has to come before the two compares.
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    // These stay zero until a "fmt " chunk is seen. A data chunk that comes earlier is therefore
    // stepped over like an unknown one.
    int format = 0, numChannels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const auto* chunk = bytes.data() + at;
        const size_t size = le32 (chunk + 4);
        const size_t body = at + 8;
        if (body + size > bytes.size())
            return false;
        if (std::memcmp (chunk, "fmt ", 4) == 0 && size >= 16)
        {
            format = chunk[8] | (chunk[9] << 8);
            numChannels = chunk[10] | (chunk[11] << 8);
            bits = chunk[22] | (chunk[23] << 8);
            // The sub-format's first two bytes lie 24 bytes into the chunk body, at chunk[32] and
            // chunk[33]; a size of at least 26 ensures they belong to this chunk.
            if (format == 0xfffe && size >= 26)
                format = chunk[32] | (chunk[33] << 8); // WAVE_FORMAT_EXTENSIBLE: the sub-format
        }
        else if (std::memcmp (chunk, "data", 4) == 0 && numChannels > 0 && bits % 8 == 0 && bits > 0)
        {
            const size_t width = static_cast<size_t> (bits / 8);
            // The division drops an incomplete last frame: 4002 bytes of 16-bit stereo give 4002 /
            // 4 = 1000 frames.
            const size_t frames = size / (width * static_cast<size_t> (numChannels));
            channels.assign (static_cast<size_t> (std::min (numChannels, 2)), std::vector<float> (frames));
            for (size_t f = 0; f < frames; ++f)
                for (size_t c = 0; c < channels.size(); ++c)
                {
                    // The stride uses the file's own channel count even when only two channels are
                    // kept. In a 6-channel 16-bit file, frame 10 of channel 1 starts (10 * 6 + 1)
                    // * 2 = 122 bytes into the body.
                    const auto* s = bytes.data() + body + (f * static_cast<size_t> (numChannels) + c) * width;
                    // Integer samples are divided by half their range, so 16-bit -32768 becomes
                    // -1.0 and 32767 stays just below 1.0. Float samples are taken as they are,
                    // without clipping.
                    float v = 0.0f;
                    if (format == 3 && bits == 32)
                        std::memcpy (&v, s, 4);
                    else if (format == 1 && bits == 16)
                        v = static_cast<float> (static_cast<std::int16_t> (s[0] | (s[1] << 8))) / 32768.0f;
                    else if (format == 1 && bits == 24)
                        v = static_cast<float> (static_cast<std::int32_t> (le32 (s) << 8 & 0xffffff00u) >> 8) / 8388608.0f;
                    else if (format == 1 && bits == 32)
                        v = static_cast<float> (static_cast<std::int32_t> (le32 (s))) / 2147483648.0f;
                    else
                        return false;
                    channels[c][f] = v;
                }
            return true;
        }
        // RIFF pads odd chunks to an even length. A body of 5 bytes moves the position by 8 + 5 +
        // 1 = 14; without the pad byte the next header would be read one byte early.
        at = body + size + (size & 1);
    }
    return false;
}

void put32 (std::ofstream& out, std::uint32_t v)
{
    const char b[4] { static_cast<char> (v), static_cast<char> (v >> 8), static_cast<char> (v >> 16), static_cast<char> (v >> 24) };
    out.write (b, 4);
}

void put16 (std::ofstream& out, std::uint16_t v)
{
    const char b[2] { static_cast<char> (v), static_cast<char> (v >> 8) };
    out.write (b, 2);
}

// Writes a 44-byte header and then interleaved samples. Errors are not tested step by step: a
// failed open or write leaves the stream in a failed state, which the return value reports.
bool writeFloatWav (const std::string& path, const juce::AudioBuffer<float>& audio, double rate)
{
    std::ofstream out (path, std::ios::binary);
    const auto numChannels = static_cast<std::uint32_t> (audio.getNumChannels());
    const auto frames = static_cast<std::uint32_t> (audio.getNumSamples());
    const std::uint32_t dataBytes = frames * numChannels * 4;
    out.write ("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data header make 36.
    put32 (out, 36 + dataBytes);
    out.write ("WAVEfmt ", 8);
    put32 (out, 16);
    put16 (out, 3); // IEEE float
    put16 (out, static_cast<std::uint16_t> (numChannels));
    // The header holds whole rates only, so a fraction is cut off here though render used it.
    put32 (out, static_cast<std::uint32_t> (rate));
    // Bytes per second, then bytes per frame: 48000 Hz stereo gives 384000 and 8.
    put32 (out, static_cast<std::uint32_t> (rate) * numChannels * 4);
    put16 (out, static_cast<std::uint16_t> (numChannels * 4));
    put16 (out, 32);
    out.write ("data", 4);
    put32 (out, dataBytes);
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint32_t c = 0; c < numChannels; ++c)
        {
            const float v = audio.getSample (static_cast<int> (c), static_cast<int> (f));
            out.write (reinterpret_cast<const char*> (&v), 4);
        }
    return static_cast<bool> (out);
}

// Runs a fresh processor over the whole length block by block and returns its stereo output.
// Layout, program, quality and the non-realtime flag are set before prepareToPlay, so preparation
// already sees them.
juce::AudioBuffer<float> render (const Options& o, const std::vector<NoteEvent>& events,
                                 const std::vector<std::vector<float>>& sidechain)
{
    BultaProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);
    processor.setCurrentProgram (o.program);
    processor.setQualityChoice (o.quality);
    processor.setNonRealtime (o.offline);

    Transport transport;
    transport.bpm = o.bpm;
    transport.rate = o.rate;
    transport.playing = o.playing;
    processor.setPlayHead (&transport);
    // In JUCE this sets what getSampleRate and getBlockSize return; calling prepareToPlay directly
    // does not.
    processor.setRateAndBufferSizeDetails (o.rate, o.block);
    processor.prepareToPlay (o.rate, o.block);

    // Adding 0.5 rounds to the nearest frame: 0.33333 s at 48000 Hz is 15999.84, which becomes
    // 16000.
    const int total = static_cast<int> (o.seconds * o.rate + 0.5);
    juce::AudioBuffer<float> result (2, total);
    juce::AudioBuffer<float> buffer (2, o.block);
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int start = 0; start < total; start += o.block)
    {
        // The last block may be shorter: 288000 frames in blocks of 1024 leave 256 for the end.
        const int n = std::min (o.block, total - start);
        // Resizing keeps the existing memory where it fits and leaves the contents undefined; the
        // loop below fills every sample of both channels.
        buffer.setSize (2, n, false, false, true);
        // Channels 0 and 1 carry the sidechain in and the output back.
        for (int c = 0; c < 2; ++c)
        {
            // With a mono sidechain the index for channel 1 is min(1, 0) = 0, so both channels
            // read the same data.
            const auto& source = sidechain.empty() ? std::vector<float>() : sidechain[std::min<size_t> (static_cast<size_t> (c), sidechain.size() - 1)];
            for (int i = 0; i < n; ++i)
            {
                const auto at = static_cast<size_t> (start + i);
                // Sidechain frames are used one for one at the render rate, with no resampling,
                // and silence follows once the file has run out.
                buffer.setSample (c, i, at < source.size() ? source[at] : 0.0f);
            }
        }
        midi.clear();
        // The index carries on from block to block, so each event is sent at most once. Events at
        // or after the end of the render are never reached.
        for (; next < events.size() && events[next].sample < start + n; ++next)
        {
            const auto& e = events[next];
            const auto message = e.on ? juce::MidiMessage::noteOn (1, e.note, static_cast<juce::uint8> (e.velocity))
                                      : juce::MidiMessage::noteOff (1, e.note, static_cast<juce::uint8> (e.velocity));
            // MIDI offsets count from the block's start: position 1500 with blocks of 1024 lands
            // at 476 in the second block. The clamp puts negative positions at frame 0 of the
            // first block.
            midi.addEvent (message, static_cast<int> (std::max (0L, e.sample - start)));
        }
        transport.sample = start;
        processor.processBlock (buffer, midi);
        // The output must be copied out now, since the next pass overwrites the same buffer with
        // sidechain input.
        for (int c = 0; c < 2; ++c)
            result.copyFrom (c, start, buffer, c, 0, n);
    }
    processor.releaseResources();
    return result;
}
} // namespace

// Exit code 2 means a wrong command line, 1 a file that could not be read or written, and 0
// success. Inputs are read before any rendering, so a bad path fails early.
int main (int argc, char** argv)
{
    Options options;
    if (! parseOptions (argc, argv, options))
    {
        std::cerr << "usage: bulta_render_notes --notes FILE --out FILE.wav [--sidechain FILE.wav] [--program N]\n"
                     "       [--bpm B] [--stopped] [--block N] [--rate R] [--seconds S]\n"
                     "       [--quality normal|hq|hqrender] [--offline]\n";
        return 2;
    }
    std::vector<NoteEvent> events;
    if (! readNotes (options.notes, events))
    {
        std::cerr << "bulta_render_notes: cannot read the note list " << options.notes << "\n";
        return 1;
    }
    std::vector<std::vector<float>> sidechain;
    if (! options.sidechain.empty() && ! readWav (options.sidechain, sidechain))
    {
        std::cerr << "bulta_render_notes: cannot read the sidechain " << options.sidechain << "\n";
        return 1;
    }

    // JUCE's message manager has to exist before the processor is built and outlast it; render
    // creates and destroys the processor within this object's lifetime.
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto audio = render (options, events, sidechain);
    if (! writeFloatWav (options.out, audio, options.rate))
    {
        std::cerr << "bulta_render_notes: cannot write " << options.out << "\n";
        return 1;
    }
    return 0;
}
