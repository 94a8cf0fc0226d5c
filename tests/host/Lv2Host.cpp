#include "Lv2Host.h"

#include "HostedPlugin.h"

#define LILV_STATIC
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace bultahost
{
namespace
{
    constexpr auto kLv2 = "http://lv2plug.in/ns/lv2core#";

    // Room for a run's input events and for everything the plug-in writes back
    // (it may report all its parameters at once).
    constexpr size_t kAtomCapacity = 64 * 1024;

    class UridMap
    {
    public:
        UridMap()
        {
            mapFeature = { this, [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<UridMap*> (self)->map (uri); } };
            unmapFeature = { this, [] (LV2_URID_Unmap_Handle self, LV2_URID urid) { return static_cast<UridMap*> (self)->unmap (urid); } };
        }

        LV2_URID map (const char* uri)
        {
            const std::scoped_lock lock (mutex);
            const auto found = std::find (uris.begin(), uris.end(), uri);
            if (found != uris.end())
                return (LV2_URID) (found - uris.begin()) + 1;
            uris.emplace_back (uri);
            return (LV2_URID) uris.size();
        }

        const char* unmap (LV2_URID urid)
        {
            const std::scoped_lock lock (mutex);
            return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
        }

        LV2_URID_Map mapFeature;
        LV2_URID_Unmap unmapFeature;

    private:
        std::mutex mutex;
        std::deque<std::string> uris; // URID n is uris[n - 1]; a deque never moves them, so unmapped texts stay valid
    };

    struct NodeFree
    {
        void operator() (LilvNode* node) const { lilv_node_free (node); }
    };
    using Node = std::unique_ptr<LilvNode, NodeFree>;

    // The lilv world with only the bundle under test in it, made once. The
    // plug-in's library stays loaded from then on: lilv unloads it when its last
    // instance goes, and a JUCE plug-in loaded and unloaded once per render would
    // start and stop its whole framework each time.
    struct World
    {
        World()
        {
            world = lilv_world_new();
            const auto bundle = juce::File::addTrailingSeparator (bundlePath ("LV2"));
            const Node bundleUri { lilv_new_file_uri (world, nullptr, bundle.toRawUTF8()) };
            lilv_world_load_bundle (world, bundleUri.get());
            const Node pluginUri { lilv_new_uri (world, BULTA_LV2_URI) };
            plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri.get());
            if (plugin == nullptr)
                return;
            char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (plugin)), nullptr);
            library.open (juce::String::fromUTF8 (path));
            lilv_free (path);
        }

        ~World() { lilv_world_free (world); }

        Node uri (const char* text) const { return Node { lilv_new_uri (world, text) }; }
        Node lv2 (const char* name) const { return uri ((juce::String (kLv2) + name).toRawUTF8()); }

        LilvWorld* world = nullptr;
        const LilvPlugin* plugin = nullptr;
        juce::DynamicLibrary library;
    };

    World& world()
    {
        static World instance;
        return instance;
    }

    // Where each port goes, found from the description as a host finds it.
    struct Ports
    {
        std::vector<uint32_t> audioInputs, audioOutputs;
        int64_t atomInput = -1, atomOutput = -1, latency = -1, freeWheeling = -1, enabled = -1;
    };

    bool findPorts (const World& w, Ports& ports, juce::String& error)
    {
        const auto audio = w.lv2 ("AudioPort"), control = w.lv2 ("ControlPort"), input = w.lv2 ("InputPort"),
                   output = w.lv2 ("OutputPort"), atom = w.uri (LV2_ATOM__AtomPort);
        const auto latency = w.lv2 ("latency"), freeWheeling = w.lv2 ("freeWheeling"), enabled = w.lv2 ("enabled");
        const auto designation = w.lv2 ("designation");

        for (uint32_t i = 0; i < lilv_plugin_get_num_ports (w.plugin); ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (w.plugin, i);
            const bool isInput = lilv_port_is_a (w.plugin, port, input.get());
            const bool isOutput = lilv_port_is_a (w.plugin, port, output.get());
            const Node designated { lilv_port_get (w.plugin, port, designation.get()) };
            const auto is = [&] (const Node& d) { return designated != nullptr && lilv_node_equals (designated.get(), d.get()); };

            if (lilv_port_is_a (w.plugin, port, audio.get()))
                (isInput ? ports.audioInputs : ports.audioOutputs).push_back (i);
            else if (lilv_port_is_a (w.plugin, port, atom.get()))
                (isInput ? ports.atomInput : ports.atomOutput) = i;
            else if (lilv_port_is_a (w.plugin, port, control.get()) && isOutput && is (latency))
                ports.latency = i;
            else if (lilv_port_is_a (w.plugin, port, control.get()) && isInput && is (freeWheeling))
                ports.freeWheeling = i;
            else if (lilv_port_is_a (w.plugin, port, control.get()) && isInput && is (enabled))
                ports.enabled = i;
            else
            {
                error = "port " + juce::String (i) + " (" + lilv_node_as_string (lilv_port_get_symbol (w.plugin, port)) + ") is of no kind this host knows";
                return false;
            }
        }
        if (ports.atomInput < 0 || ports.atomOutput < 0 || ports.audioOutputs.empty())
        {
            error = "the description names no atom input, atom output or audio output";
            return false;
        }
        return true;
    }

    class Forge
    {
    public:
        explicit Forge (UridMap& uridMap) : urids (uridMap)
        {
            lv2_atom_forge_init (&forge, &uridMap.mapFeature);
            position = urids.map (LV2_TIME__Position);
            midiEvent = urids.map (LV2_MIDI__MidiEvent);
        }

        // Writes the run's events into buffer as an atom sequence.
        void write (const Lv2Run& run, std::vector<uint64_t>& buffer)
        {
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (buffer.data()), buffer.size() * sizeof (uint64_t));
            LV2_Atom_Forge_Frame sequence;
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);
            for (const auto& event : run.events)
            {
                lv2_atom_forge_frame_time (&forge, event.frame);
                if (event.position.has_value())
                    writePosition (*event.position);
                else
                {
                    lv2_atom_forge_atom (&forge, (uint32_t) event.midi.size(), midiEvent);
                    lv2_atom_forge_write (&forge, event.midi.data(), (uint32_t) event.midi.size());
                }
            }
            lv2_atom_forge_pop (&forge, &sequence);

            auto* head = reinterpret_cast<LV2_Atom*> (buffer.data());
            auto* end = reinterpret_cast<uint8_t*> (head + 1) + head->size;
            if (! run.rawTail.empty() && end + run.rawTail.size() <= reinterpret_cast<uint8_t*> (buffer.data() + buffer.size()))
            {
                std::copy (run.rawTail.begin(), run.rawTail.end(), end);
                head->size += (uint32_t) run.rawTail.size();
            }
        }

    private:
        void writePosition (const Lv2Position& p)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, position);
            const auto key = [this] (const char* uri) { lv2_atom_forge_key (&forge, urids.map (uri)); };
            if (p.speed)
            {
                key (LV2_TIME__speed);
                lv2_atom_forge_float (&forge, *p.speed);
            }
            if (p.bar)
            {
                key (LV2_TIME__bar);
                lv2_atom_forge_long (&forge, *p.bar);
            }
            if (p.barBeat)
            {
                key (LV2_TIME__barBeat);
                lv2_atom_forge_float (&forge, *p.barBeat);
            }
            if (p.beat)
            {
                key (LV2_TIME__beat);
                lv2_atom_forge_double (&forge, *p.beat);
            }
            if (p.beatUnit)
            {
                key (LV2_TIME__beatUnit);
                lv2_atom_forge_int (&forge, *p.beatUnit);
            }
            if (p.beatsPerBar)
            {
                key (LV2_TIME__beatsPerBar);
                lv2_atom_forge_float (&forge, *p.beatsPerBar);
            }
            if (p.beatsPerMinute)
            {
                key (LV2_TIME__beatsPerMinute);
                lv2_atom_forge_float (&forge, *p.beatsPerMinute);
            }
            if (p.frame)
            {
                key (LV2_TIME__frame);
                lv2_atom_forge_long (&forge, *p.frame);
            }
            lv2_atom_forge_pop (&forge, &object);
        }

        UridMap& urids;
        LV2_Atom_Forge forge {};
        LV2_URID position = 0, midiEvent = 0;
    };

    // One instance of the plug-in with every port connected and activated, as a
    // host runs it. The options and features point into the object, so it stays
    // where it was made.
    class Instance
    {
    public:
        Instance (const World& w, const Ports& ports, double sampleRate, int32_t longestRun, int32_t shortestRun)
            : rate ((float) sampleRate), longest (longestRun), shortest (shortestRun)
        {
            const auto intType = urids.map (LV2_ATOM__Int);
            options = {
                { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), urids.map (LV2_ATOM__Float), &rate },
                { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &longest },
                { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &shortest },
                { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &longest },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
            };
            optionsFeature.data = options.data();
            const LV2_Feature* const features[] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
            instance = lilv_plugin_instantiate (w.plugin, sampleRate, features);
            if (instance == nullptr)
                return;

            // The sidechain inputs stay unconnected (null), as a host may leave an
            // optional port.
            for (const auto port : ports.audioInputs)
                lilv_instance_connect_port (instance, port, nullptr);
            outputs.assign (ports.audioOutputs.size(), std::vector<float> ((size_t) longest));
            for (size_t i = 0; i < outputs.size(); ++i)
                lilv_instance_connect_port (instance, ports.audioOutputs[i], outputs[i].data());
            lilv_instance_connect_port (instance, (uint32_t) ports.atomInput, atomIn.data());
            lilv_instance_connect_port (instance, (uint32_t) ports.atomOutput, atomOut.data());
            for (const auto& [port, value] : { std::pair { ports.latency, &latency }, { ports.freeWheeling, &freeWheeling }, { ports.enabled, &enabled } })
                if (port >= 0)
                    lilv_instance_connect_port (instance, (uint32_t) port, value);
            lilv_instance_activate (instance);
        }

        ~Instance()
        {
            if (instance == nullptr)
                return;
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }

        bool isValid() const { return instance != nullptr; }

        // Runs the plug-in over one run and appends its output channel 0.
        void run (const Lv2Run& run, std::vector<float>& rendered, const Lv2RunWatch& watch, size_t index)
        {
            forge.write (run, atomIn);
            // The output port's capacity: the plug-in may write that much.
            auto* out = reinterpret_cast<LV2_Atom*> (atomOut.data());
            out->size = (uint32_t) (kAtomCapacity - sizeof (LV2_Atom));
            out->type = chunk;
            if (watch)
                watch (index, true);
            lilv_instance_run (instance, run.length);
            if (watch)
                watch (index, false);
            rendered.insert (rendered.end(), outputs[0].begin(), outputs[0].begin() + run.length);
        }

    private:
        UridMap urids;
        float rate;
        int32_t longest, shortest;
        std::vector<LV2_Options_Option> options;
        LV2_Feature mapFeature { LV2_URID__map, &urids.mapFeature };
        LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmapFeature };
        LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
        LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        LilvInstance* instance = nullptr;
        std::vector<std::vector<float>> outputs;
        std::vector<uint64_t> atomIn = std::vector<uint64_t> (kAtomCapacity / sizeof (uint64_t));
        std::vector<uint64_t> atomOut = std::vector<uint64_t> (kAtomCapacity / sizeof (uint64_t));
        float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
        Forge forge { urids };
        const LV2_URID chunk = urids.map (LV2_ATOM__Chunk);
    };
} // namespace

std::vector<float> renderLv2 (const Lv2Script& script, double sampleRate, juce::String& error, const Lv2RunWatch& watch)
{
    auto& w = world();
    if (w.plugin == nullptr)
    {
        error = "no " + juce::String (BULTA_LV2_URI) + " in " + bundlePath ("LV2");
        return {};
    }
    Ports ports;
    if (! findPorts (w, ports, error))
        return {};

    int32_t longest = 1, shortest = INT32_MAX;
    for (const auto& run : script)
    {
        longest = std::max (longest, (int32_t) run.length);
        shortest = std::min (shortest, (int32_t) run.length);
    }
    Instance instance (w, ports, sampleRate, longest, std::clamp (shortest, 1, longest));
    if (! instance.isValid())
    {
        error = "lilv could not instantiate " + juce::String (BULTA_LV2_URI);
        return {};
    }
    std::vector<float> rendered;
    for (size_t i = 0; i < script.size(); ++i)
        instance.run (script[i], rendered, watch, i);
    return rendered;
}
} // namespace bultahost
