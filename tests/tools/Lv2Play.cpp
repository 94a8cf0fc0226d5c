// Plays one note through a built BULTA.lv2 with the system's lilv and no
// display: the plug-in is loaded, instantiated with the features and options
// LV2 hosts pass, every port connected, a note played for half a second and
// released, and the output checked (it sounds, every sample finite). The
// display variables are cleared first, so the plug-in runs as on a server or
// in a headless render (a DAW exporting from the command line) whatever the
// caller's environment. Nothing of JUCE is linked here: this is a host.
//
//   bulta_lv2_play BUNDLE [SECONDS]
//
// Prints the peak and exits 0 when the note sounded, 1 otherwise.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Drives one plug-in instance from load to release in a straight line through main, leaving by
// fail() at the first thing that goes wrong. UridMap numbers the URIs that the options, the event
// forge and the plug-in all use, so it has to outlive the instance. Ports are connected once to
// buffers that each block reuses: the atom input is rebuilt before a run and the audio copied out
// after it. The verdict comes last, from the collected samples.
constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;
// In bytes, for each of the two atom buffers; the forge and the plug-in are both told this limit.
constexpr size_t kAtomCapacity = 8192;

// Hands out numbers for URIs. Both callback structs hold this object's address as their handle, so
// it must not be copied or moved: a copy's callbacks would still work on the original.
struct UridMap
{
    // Entries are only appended, so a number keeps its meaning once given out.
    std::vector<std::string> uris;
    LV2_URID_Map map { this, &UridMap::mapUri };
    LV2_URID_Unmap unmap { this, &UridMap::unmapUrid };

    LV2_URID operator() (const char* uri) { return mapUri (this, uri); }

    // The number is the index plus one, because LV2 reserves 0 for "no URID". The first URI is
    // stored at index 0 and gets 1; asking for it again finds it and returns 1 once more.
    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<UridMap*> (handle);
        const auto found = std::find (self.uris.begin(), self.uris.end(), uri);
        if (found != self.uris.end())
            return static_cast<LV2_URID> (found - self.uris.begin() + 1);
        self.uris.emplace_back (uri);
        return static_cast<LV2_URID> (self.uris.size());
    }

    // The way back: 1 reads index 0, while 0 or a number not yet given out yields null.
    static const char* unmapUrid (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        const auto& self = *static_cast<UridMap*> (handle);
        return urid >= 1 && urid <= self.uris.size() ? self.uris[urid - 1].c_str() : nullptr;
    }
};

// Lets a unique_ptr release lilv's nodes on every return path of main.
struct NodeFree
{
    void operator() (LilvNode* n) const { lilv_node_free (n); }
};
using Node = std::unique_ptr<LilvNode, NodeFree>;

struct WorldFree
{
    void operator() (LilvWorld* w) const { lilv_world_free (w); }
};

// Returns the exit status, so main can report and leave in one statement.
int fail (const std::string& why)
{
    std::fprintf (stderr, "bulta_lv2_play: %s\n", why.c_str());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
        return fail ("usage: bulta_lv2_play BUNDLE [SECONDS]");
    const double seconds = argc == 3 ? std::atof (argv[2]) : 1.0;
    // Written as a negated range so that NaN is refused too; text that is no number becomes 0 and
    // fails here. The minimum leaves 0.1 s after the release at 0.5 s.
    if (! (seconds >= 0.6 && seconds <= 60.0))
        return fail ("SECONDS must lie within 0.6 .. 60");

    unsetenv ("DISPLAY");
    unsetenv ("WAYLAND_DISPLAY");

    // lilv expects a bundle's URI to end in a slash.
    std::string bundle = argv[1];
    if (bundle.empty() || bundle.back() != '/')
        bundle += '/';

    // Declared first, so that it is freed after every node made from it.
    const std::unique_ptr<LilvWorld, WorldFree> owner { lilv_world_new() };
    LilvWorld* world = owner.get();
    const Node bundleUri { lilv_new_file_uri (world, nullptr, bundle.c_str()) };
    // Loads this bundle alone and not the system's plug-in path, so an installed copy cannot be
    // tested by mistake.
    lilv_world_load_bundle (world, bundleUri.get());
    const Node pluginUri { lilv_new_uri (world, BULTA_LV2_URI) };
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri.get());
    if (plugin == nullptr)
        return fail ("no " BULTA_LV2_URI " in " + bundle);

    UridMap urids;
    float rate = static_cast<float> (kRate);
    // The shortest block is 1 because the last one takes what is left: one second is 93 blocks of
    // 512 and one of 384.
    int32_t longest = kBlock, shortest = 1;
    const LV2_URID intType = urids (LV2_ATOM__Int);
    // The entries point at the variables above, which therefore stay in scope as long as the
    // instance. The zeroed entry ends the list.
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, urids (LV2_PARAMETERS__sampleRate), sizeof (float), urids (LV2_ATOM__Float), &rate },
        { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &longest },
        { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &shortest },
        { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &longest },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &urids.map };
    const LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmap };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    // Promises that no run exceeds the maximum block length given in the options; it carries no
    // data.
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* const features[] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvInstance* instance = lilv_plugin_instantiate (plugin, kRate, features);
    if (instance == nullptr)
        return fail ("lilv could not instantiate the plug-in");

    // Every port connected: sidechain inputs left unconnected (they are
    // optional), outputs to buffers, the atom ports to sequences, each
    // control port to a value of its own (its default where it has one).
    const Node audioClass { lilv_new_uri (world, LV2_CORE__AudioPort) };
    const Node atomClass { lilv_new_uri (world, LV2_ATOM__AtomPort) };
    const Node controlClass { lilv_new_uri (world, LV2_CORE__ControlPort) };
    const Node inputClass { lilv_new_uri (world, LV2_CORE__InputPort) };
    const uint32_t portCount = lilv_plugin_get_num_ports (plugin);
    // Sized once, before any port is connected: ports keep pointers into it, and growth would move
    // the values.
    std::vector<float> controls (portCount, 0.0f);
    // This may grow while ports are connected, since moving an inner vector leaves its samples
    // where they are.
    std::vector<std::vector<float>> outputs;
    // Elements of 64 bits give the 8-byte alignment atoms require; 8192 bytes make 1024 of them.
    std::vector<uint64_t> atomIn (kAtomCapacity / sizeof (uint64_t)), atomOut (kAtomCapacity / sizeof (uint64_t));
    bool hasAtomInput = false;
    for (uint32_t i = 0; i < portCount; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool input = lilv_port_is_a (plugin, port, inputClass.get());
        if (lilv_port_is_a (plugin, port, audioClass.get()))
        {
            if (input)
                lilv_instance_connect_port (instance, i, nullptr);
            else
            {
                outputs.emplace_back (static_cast<size_t> (kBlock));
                lilv_instance_connect_port (instance, i, outputs.back().data());
            }
        }
        else if (lilv_port_is_a (plugin, port, atomClass.get()))
        {
            lilv_instance_connect_port (instance, i, input ? atomIn.data() : atomOut.data());
            hasAtomInput = hasAtomInput || input;
        }
        else if (lilv_port_is_a (plugin, port, controlClass.get()))
        {
            LilvNode* def = nullptr;
            // The default node belongs to the caller and stays null where the port declares none,
            // which then means 0.
            lilv_port_get_range (plugin, port, &def, nullptr, nullptr);
            controls[i] = def != nullptr ? lilv_node_as_float (def) : 0.0f;
            lilv_node_free (def);
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
        else
            return fail ("port " + std::to_string (i) + " is of no kind this host knows");
    }
    if (outputs.empty() || ! hasAtomInput)
        return fail ("the plug-in has no audio output or no atom input");

    // Uses the same map as the plug-in, so the type numbers in the events match those it looks
    // for.
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &urids.map);
    const LV2_URID midiEvent = urids (LV2_MIDI__MidiEvent), chunk = urids (LV2_ATOM__Chunk);

    lilv_instance_activate (instance);
    const auto total = static_cast<long> (seconds * kRate);
    // Sample 24000, which falls in the block starting at 23552, at frame 448.
    const long releaseAt = static_cast<long> (0.5 * kRate);
    std::vector<float> rendered;
    for (long at = 0; at < total; at += kBlock)
    {
        const auto length = static_cast<uint32_t> (std::min<long> (kBlock, total - at));
        // Starting over at the head of the buffer drops the previous block's events; a block
        // without a note still gets a valid empty sequence.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomIn.data()), kAtomCapacity);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        // An event is its frame within the block, an atom header, then three MIDI bytes; the write
        // call also pads to the next 8-byte boundary.
        const auto note = [&] (long frame, uint8_t status, uint8_t velocity) {
            const uint8_t bytes[3] { status, 40, velocity };
            lv2_atom_forge_frame_time (&forge, frame);
            lv2_atom_forge_atom (&forge, 3, midiEvent);
            lv2_atom_forge_write (&forge, bytes, 3);
        };
        if (at == 0)
            note (0, 0x90, 100);
        if (releaseAt >= at && releaseAt < at + length)
            note (releaseAt - at, 0x80, 0);
        lv2_atom_forge_pop (&forge, &sequence);

        auto* out = reinterpret_cast<LV2_Atom*> (atomOut.data());
        // The plug-in learns here how much room it has after the header, 8184 bytes. It may
        // overwrite this with its own output, so it is set again before each run.
        out->size = static_cast<uint32_t> (kAtomCapacity - sizeof (LV2_Atom));
        out->type = chunk;
        lilv_instance_run (instance, length);
        // Takes only the frames just rendered; after a short block the rest of the buffer is left
        // over from the one before. The first output alone is judged.
        rendered.insert (rendered.end(), outputs[0].begin(), outputs[0].begin() + length);
    }
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);

    float peak = 0.0f;
    bool finite = true;
    for (const float v : rendered)
    {
        // Needs its own flag, because std::max keeps the old peak when compared with NaN.
        finite = finite && std::isfinite (v);
        peak = std::max (peak, std::fabs (v));
    }
    // The floor keeps the logarithm defined; silence prints as -240 dBFS.
    std::printf ("%zu samples at %.0f Hz without a display, peak %.1f dBFS%s\n", rendered.size(), kRate,
                 20.0 * std::log10 (std::max (peak, 1.0e-12f)), finite ? "" : ", NOT ALL FINITE");
    if (! finite)
        return fail ("the output holds samples that are not finite");
    // 0.01 is -40 dBFS.
    if (peak < 0.01f)
        return fail ("the note did not sound");
    return 0;
}
