/*
 * Runs the plug-in through lilv the way an LV2 host does and returns what it renders. The ports
 * are found from the description, buffers are connected to an instance, and each run of a script
 * is turned into an atom sequence, processed, and its first output channel appended to the result.
 * A script can be rendered on a fresh instance with renderLv2, or an Lv2Player can keep one
 * instance alive between calls, so that ports can be changed and state saved or restored.
 * Instances share one lilv world, but each has its own URID map. If setting up fails, an error
 * text is kept and rendering yields no samples.
 */
#include "Lv2Host.h"

#include "HostedPlugin.h"

#define LILV_STATIC
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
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

    // The host's side of the LV2 URID features: it gives each URI a number and turns numbers back
    // into URIs. The features hold a pointer to this object, so it must outlive the instance and
    // stay at its address.
    class UridMap
    {
    public:
        UridMap()
        {
            // LV2 wants plain C function pointers. A lambda without captures converts to one, and
            // the object travels separately as the handle.
            mapFeature = { this, [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<UridMap*> (self)->map (uri); } };
            unmapFeature = { this, [] (LV2_URID_Unmap_Handle self, LV2_URID urid) { return static_cast<UridMap*> (self)->unmap (urid); } };
        }

        // Returns the same number for the same text, adding the text on first sight. Numbers start
        // at 1 because LV2 reserves 0 for "no URID": the first URI gets 1, the second 2, and
        // asking for the first again gives 1. The lock is there because a plug-in may map from
        // more than one thread.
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
            // Zero has to be ruled out before the subtraction, since urid is unsigned and would
            // wrap round. Numbers that were not handed out give null, which callers must check.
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
            // Leaves plugin null and the library unopened. Impl's constructor tests for this and
            // turns it into an error text, so a missing bundle doesn't crash the test program.
            if (plugin == nullptr)
                return;
            // The path is allocated by lilv, so it goes back through lilv_free once juce has
            // opened the library.
            char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (plugin)), nullptr);
            library.open (juce::String::fromUTF8 (path));
            lilv_free (path);
        }

        // The body runs before the members are destroyed, so the world goes first and the extra
        // library handle is closed after it. Instances have to be gone by then.
        ~World() { lilv_world_free (world); }

        Node uri (const char* text) const { return Node { lilv_new_uri (world, text) }; }
        Node lv2 (const char* name) const { return uri ((juce::String (kLv2) + name).toRawUTF8()); }

        LilvWorld* world = nullptr;
        const LilvPlugin* plugin = nullptr;
        juce::DynamicLibrary library;
    };

    World& world()
    {
        // Made on the first call, which C++ guards against concurrent callers, and destroyed at
        // program exit. Tests that don't render LV2 never pay for it.
        static World instance;
        return instance;
    }

    // Where each port goes, found from the description as a host finds it.
    struct Ports
    {
        // One control input. Its value is not just a record: the plug-in's port is normally
        // connected straight to this float, so writing it here is how a host turns a knob.
        struct Control
        {
            std::string symbol;
            uint32_t index;
            float value; // the port's default
        };
        std::vector<uint32_t> audioInputs, audioOutputs;
        // Here -1 means that the description has no such port. The signed 64-bit type leaves room
        // for that mark beside the full range of 32-bit port indices.
        int64_t atomInput = -1, atomOutput = -1, latency = -1, freeWheeling = -1, enabled = -1;
        std::vector<Control> controls; // control inputs without a designation
    };

    // Puts each port into exactly one slot of ports, by class, direction and designation. A port
    // of an unknown kind is an error rather than being ignored, because a real host would have to
    // connect it too. On failure ports may be partly filled and must not be used.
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
            // True if the port carries this designation. A port without one matches nothing and,
            // if it is a control input, falls through to the plain controls.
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
            else if (lilv_port_is_a (w.plugin, port, control.get()) && isInput && designated == nullptr)
            {
                LilvNode* def = nullptr;
                // Asks for the default alone; the two nulls skip minimum and maximum. The node is
                // the caller's to free. A port without a default starts at 0.
                lilv_port_get_range (w.plugin, port, &def, nullptr, nullptr);
                ports.controls.push_back ({ lilv_node_as_string (lilv_port_get_symbol (w.plugin, port)), i,
                                            def != nullptr ? lilv_node_as_float (def) : 0.0f });
                lilv_node_free (def);
            }
            else
            {
                error = "port " + juce::String (i) + " (" + lilv_node_as_string (lilv_port_get_symbol (w.plugin, port)) + ") is of no kind this host knows";
                return false;
            }
        }
        // Audio inputs may be absent, but these three may not: the atom indices are cast to
        // unsigned when connected, and each run reads output channel 0.
        if (ports.atomInput < 0 || ports.atomOutput < 0 || ports.audioOutputs.empty())
        {
            error = "the description names no atom input, atom output or audio output";
            return false;
        }
        return true;
    }

    // Translates between the test's runs and LV2 atoms, in both directions. Its URIs are mapped
    // once in the constructor, through the same map the plug-in is given, so both sides agree on
    // each number.
    class Forge
    {
    public:
        explicit Forge (UridMap& uridMap) : urids (uridMap)
        {
            lv2_atom_forge_init (&forge, &uridMap.mapFeature);
            position = urids.map (LV2_TIME__Position);
            midiEvent = urids.map (LV2_MIDI__MidiEvent);
            patchSet = urids.map (LV2_PATCH__Set);
            patchProperty = urids.map (LV2_PATCH__property);
            patchValue = urids.map (LV2_PATCH__value);
        }

        // Writes the run's events into buffer as an atom sequence.
        void write (const Lv2Run& run, std::vector<uint64_t>& buffer)
        {
            // The size is passed in bytes: 8192 elements of 8 bytes make 65536. The buffer is made
            // of uint64_t because atoms must start on an 8-byte boundary.
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (buffer.data()), buffer.size() * sizeof (uint64_t));
            LV2_Atom_Forge_Frame sequence;
            // Unit 0 means that the time stamps count audio frames from the start of the run.
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);
            // Parameter changes go first and are stamped frame 0, ahead of the run's events. A
            // sequence must be in time order and nothing is sorted here, so run.events has to be
            // given with frames that don't decrease.
            for (const auto& set : run.patchSets)
            {
                lv2_atom_forge_frame_time (&forge, 0);
                LV2_Atom_Forge_Frame object;
                lv2_atom_forge_object (&forge, &object, 0, patchSet);
                lv2_atom_forge_key (&forge, patchProperty);
                // A parameter is named by the plug-in's URI, a colon and its id, the form
                // patchSets takes apart again when reading.
                lv2_atom_forge_urid (&forge, urids.map ((std::string (BULTA_LV2_URI ":") + set.parameter).c_str()));
                lv2_atom_forge_key (&forge, patchValue);
                lv2_atom_forge_float (&forge, set.value);
                lv2_atom_forge_pop (&forge, &object);
            }
            for (const auto& event : run.events)
            {
                lv2_atom_forge_frame_time (&forge, event.frame);
                if (event.position.has_value())
                    writePosition (*event.position);
                else
                {
                    // A MIDI event is a header with size and type followed by the raw bytes. The
                    // write pads to 8 bytes, so a 3-byte note takes 24 in the sequence: 8 for the
                    // time, 8 for the header, 3 of data and 5 of padding.
                    lv2_atom_forge_atom (&forge, (uint32_t) event.midi.size(), midiEvent);
                    lv2_atom_forge_write (&forge, event.midi.data(), (uint32_t) event.midi.size());
                }
            }
            lv2_atom_forge_pop (&forge, &sequence);

            // Appends the run's raw bytes after the last event and counts them in the sequence's
            // size, so the plug-in meets them as if they were part of the sequence. With no events
            // the size is 8 and the tail starts at byte 16; a 4-byte tail makes the size 12. A
            // tail that doesn't fit is left out whole.
            auto* head = reinterpret_cast<LV2_Atom*> (buffer.data());
            auto* end = reinterpret_cast<uint8_t*> (head + 1) + head->size;
            if (! run.rawTail.empty() && end + run.rawTail.size() <= reinterpret_cast<uint8_t*> (buffer.data() + buffer.size()))
            {
                std::copy (run.rawTail.begin(), run.rawTail.end(), end);
                head->size += (uint32_t) run.rawTail.size();
            }
        }

        // Writes a time:Position holding just the fields the test has set, so a plug-in can be
        // shown an incomplete one. A set field with value 0, such as speed 0 for a stopped
        // transport, is still written. The caller must already have written the event's time
        // stamp.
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
                // The number types differ on purpose and have to match the LV2 time vocabulary as
                // plug-ins read it: bar and frame are Long, beat is Double, beatUnit is Int and
                // the rest are Float.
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

        // The patch:Sets in a sequence the plug-in wrote.
        std::vector<Lv2PatchSet> patchSets (const LV2_Atom_Sequence& written) const
        {
            std::vector<Lv2PatchSet> found;
            const std::string prefix = BULTA_LV2_URI ":";
            LV2_ATOM_SEQUENCE_FOREACH (&written, event)
            {
                const auto& object = *reinterpret_cast<const LV2_Atom_Object*> (&event->body);
                // The type is tested first, because otype exists just in objects; for another kind
                // of event those bytes mean something else.
                if (event->body.type != forge.Object || object.body.otype != patchSet)
                    continue;
                const LV2_Atom* property = nullptr;
                const LV2_Atom* value = nullptr;
                // Fills in pointers into the written buffer for the keys it finds and leaves the
                // others null. The closing 0 ends the argument list and can't be dropped.
                lv2_atom_object_get (&object, patchProperty, &property, patchValue, &value, 0);
                if (property == nullptr || value == nullptr || value->type != forge.Float)
                    continue;
                const auto* unmapped = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
                const std::string uri = unmapped != nullptr ? unmapped : "";
                // True when uri begins with the prefix, which is then cut off, so a property
                // ending in ":octave" is reported as "octave". A number that can't be unmapped
                // gave an empty text and is skipped here.
                if (uri.rfind (prefix, 0) == 0)
                    found.push_back ({ uri.substr (prefix.size()), reinterpret_cast<const LV2_Atom_Float*> (value)->body });
            }
            return found;
        }

    private:
        UridMap& urids;
        LV2_Atom_Forge forge {};
        LV2_URID position = 0, midiEvent = 0, patchSet = 0, patchProperty = 0, patchValue = 0;
    };

} // namespace

// One instance of the plug-in with every port connected and activated, as a
// host runs it. The options and features point into the object, so it stays
// where it was made.
struct Lv2Player::Impl
{
    // Sets up in the order LV2 demands: find the ports, build the options, instantiate, connect,
    // activate. Each early return leaves instance null and error filled in, and the other methods
    // rely on that null to know that there is nothing to run.
    Impl (double sampleRate, int32_t longestRun, int32_t shortestRun, bool connectControls)
        : rate ((float) sampleRate), longest (longestRun), shortest (shortestRun)
    {
        auto& w = world();
        if (w.plugin == nullptr)
        {
            error = "no " + juce::String (BULTA_LV2_URI) + " in " + bundlePath ("LV2");
            return;
        }
        if (! findPorts (w, ports, error))
            return;

        const auto intType = urids.map (LV2_ATOM__Int);
        // The values are passed by address, so rate, longest and shortest must keep their places
        // while the instance lives. The last entry, all zeros, marks the end of the list.
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), urids.map (LV2_ATOM__Float), &rate },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &longest },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &shortest },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &longest },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        // Can't be done in the member's initialiser: the vector gets its storage from the
        // assignment above, and the plug-in reads the options during instantiation.
        optionsFeature.data = options.data();
        instance = lilv_plugin_instantiate (w.plugin, sampleRate, features);
        if (instance == nullptr)
        {
            error = "lilv could not instantiate " + juce::String (BULTA_LV2_URI);
            return;
        }

        // The sidechain inputs stay unconnected (null), as a host may leave an
        // optional port.
        for (const auto port : ports.audioInputs)
            lilv_instance_connect_port (instance, port, nullptr);
        // Each channel has room for the longest run. The vectors are sized before their addresses
        // are handed out, and must not be resized afterwards or the plug-in would write to freed
        // memory.
        outputs.assign (ports.audioOutputs.size(), std::vector<float> ((size_t) longest));
        for (size_t i = 0; i < outputs.size(); ++i)
            lilv_instance_connect_port (instance, ports.audioOutputs[i], outputs[i].data());
        lilv_instance_connect_port (instance, (uint32_t) ports.atomInput, atomIn.data());
        lilv_instance_connect_port (instance, (uint32_t) ports.atomOutput, atomOut.data());
        // Pairs each designated port with the member that backs it. Ports the description lacks
        // are still at -1 and are skipped.
        for (const auto& [port, value] : { std::pair { ports.latency, &latency }, { ports.freeWheeling, &freeWheeling }, { ports.enabled, &enabled } })
            if (port >= 0)
                lilv_instance_connect_port (instance, (uint32_t) port, value);
        // The plug-in now holds the address of each control's value, so ports.controls must not
        // grow or be reordered from here on. With connectControls false the ports get null
        // instead, and changing a value has no effect until connectOwn is called.
        for (auto& control : ports.controls)
            lilv_instance_connect_port (instance, control.index, connectControls ? &control.value : nullptr);
        lilv_instance_activate (instance);
    }

    ~Impl()
    {
        if (instance == nullptr)
            return;
        // Undoes the constructor in reverse: an activated instance must be deactivated before it
        // is freed. The buffers are members and are still alive at this point.
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    // Finds a control by symbol. An unknown one marks the current test as failed but doesn't stop
    // it, so callers have to handle the null.
    Ports::Control* control (const std::string& symbol)
    {
        for (auto& c : ports.controls)
            if (c.symbol == symbol)
                return &c;
        ADD_FAILURE() << "BULTA.lv2 has no control port '" << symbol << "'";
        return nullptr;
    }

    // Runs the plug-in over one run and appends its output channel 0.
    void run (const Lv2Run& run, std::vector<float>& rendered, const Lv2RunWatch& watch, size_t index)
    {
        // Port values are set before the plug-in runs and stay in force for later runs until they
        // are changed again.
        for (const auto& [symbol, value] : run.ports)
            if (auto* c = control (symbol))
                c->value = value;
        forge.write (run, atomIn);
        // The output port's capacity: the plug-in may write that much.
        auto* out = reinterpret_cast<LV2_Atom*> (atomOut.data());
        // Has to be set again before each run, as the plug-in replaces this header with that of
        // its own sequence. The size leaves out the header itself: 65536 - 8 = 65528 bytes.
        out->size = (uint32_t) (kAtomCapacity - sizeof (LV2_Atom));
        out->type = chunk;
        // The two watch calls enclose the plug-in's run and nothing else, so a test that measures
        // between them doesn't count the work of building events or copying output.
        if (watch)
            watch (index, true);
        // run.length must not be greater than longest, the size of the output buffers and the
        // limit promised to the plug-in.
        lilv_instance_run (instance, run.length);
        if (watch)
            watch (index, false);
        // Takes the part written by this run; beyond run.length the buffer may still hold samples
        // from a longer run before it.
        rendered.insert (rendered.end(), outputs[0].begin(), outputs[0].begin() + run.length);
    }

    // Called by lilv for each port value it wants to save. It returns the address of the live
    // value with its size and type, or null when port values are not to be saved or the symbol is
    // unknown.
    static const void* portValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto& impl = *static_cast<Impl*> (self);
        for (const auto& c : impl.ports.controls)
        {
            if (impl.savePortValues && c.symbol == symbol)
            {
                *size = sizeof (float);
                *type = impl.urids.map (LV2_ATOM__Float);
                return &c.value;
            }
        }
        return nullptr;
    }

    // Called by lilv for each port value in a restored state. Values that aren't a single Float
    // are ignored, and so are unknown symbols, without failing the test as control() would. The
    // plug-in sees the new value on its next run.
    static void setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto& impl = *static_cast<Impl*> (self);
        for (auto& c : impl.ports.controls)
            if (c.symbol == symbol && size == sizeof (float) && type == impl.urids.map (LV2_ATOM__Float))
                c.value = *static_cast<const float*> (value);
    }

    juce::String error;
    Ports ports;
    // Declared ahead of the features, forge and chunk, whose initialisers use it. Members are
    // initialised in the order they are declared, so moving this down would have them use a map
    // that doesn't exist yet.
    UridMap urids;
    float rate;
    int32_t longest, shortest;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &urids.mapFeature };
    LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmapFeature };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    // Carries no data: its presence is the promise that no run is longer than the maxBlockLength
    // option.
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The null at the end closes the list. The same list is passed again when state is saved and
    // restored.
    const LV2_Feature* const features[5] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> outputs;
    std::vector<uint64_t> atomIn = std::vector<uint64_t> (kAtomCapacity / sizeof (uint64_t));
    std::vector<uint64_t> atomOut = std::vector<uint64_t> (kAtomCapacity / sizeof (uint64_t));
    // The plug-in reads and writes these through its connected ports. The starting values describe
    // ordinary processing: not free-wheeling, and enabled rather than bypassed.
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    Forge forge { urids };
    const LV2_URID chunk = urids.map (LV2_ATOM__Chunk);
    bool savePortValues = true;
};

// A longest run of 0 is raised to 1, so the buffers are never empty. The shortest is given as 1,
// since the lengths of later runs aren't known yet.
Lv2Player::Lv2Player (double sampleRate, uint32_t longestRun, bool connectControls)
    : impl (std::make_unique<Impl> (sampleRate, (int32_t) std::max (longestRun, 1u), 1, connectControls))
{
}

// Defined here because unique_ptr needs the complete Impl to destroy it, and the header sees no
// more than a declaration.
Lv2Player::~Lv2Player() = default;

juce::String Lv2Player::error() const { return impl->error; }

std::vector<float> Lv2Player::run (const Lv2Run& run)
{
    std::vector<float> rendered;
    if (impl->instance != nullptr)
        impl->run (run, rendered, {}, 0);
    return rendered;
}

// Goes on with the same instance, so notes and parameters left by earlier calls carry over. For a
// clean start use renderLv2 or a new player.
std::vector<float> Lv2Player::play (const Lv2Script& script)
{
    std::vector<float> rendered;
    for (const auto& r : script)
    {
        const auto part = run (r);
        rendered.insert (rendered.end(), part.begin(), part.end());
    }
    return rendered;
}

void Lv2Player::setPort (const std::string& symbol, float value)
{
    if (auto* c = impl->control (symbol))
        c->value = value;
}

// Reads the player's own value. While connectPort has the port pointing at other memory, the
// plug-in may be using something else.
float Lv2Player::port (const std::string& symbol) const
{
    auto* c = impl->control (symbol);
    return c != nullptr ? c->value : 0.0f;
}

// Points the port at the caller's memory, which must stay valid for as long as the port is
// connected to it and the plug-in runs. From then on setPort doesn't reach the plug-in, until
// connectOwn restores the link.
void Lv2Player::connectPort (const std::string& symbol, float* data)
{
    if (auto* c = impl->control (symbol); c != nullptr && impl->instance != nullptr)
        lilv_instance_connect_port (impl->instance, c->index, data);
}

void Lv2Player::connectOwn (const std::string& symbol)
{
    if (auto* c = impl->control (symbol))
        connectPort (symbol, &c->value);
}

std::vector<Lv2PatchSet> Lv2Player::written() const
{
    // Reads the output buffer as the latest run left it, so call it before the next run overwrites
    // it. Before the first run the buffer is zeroed, which reads as a sequence without events.
    return impl->forge.patchSets (*reinterpret_cast<const LV2_Atom_Sequence*> (impl->atomOut.data()));
}

std::string Lv2Player::saveState (bool withPortValues)
{
    if (impl->instance == nullptr)
        return {};
    // Must be set before the state is made, since lilv calls portValue while it is inside that
    // call.
    impl->savePortValues = withPortValues;
    auto& w = world();
    auto* state = lilv_state_new_from_instance (w.plugin, impl->instance, &impl->urids.mapFeature, nullptr, nullptr, nullptr, nullptr,
                                                Impl::portValue, impl.get(), LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, impl->features);
    if (state == nullptr)
        return {};
    char* text = lilv_state_to_string (w.world, &impl->urids.mapFeature, &impl->urids.unmapFeature, state, "urn:bulta:test:state", nullptr);
    // Copied into a std::string before lilv's text is freed. A failure to write the state gives an
    // empty result, the same as having no instance.
    std::string turtle = text != nullptr ? text : "";
    lilv_free (text);
    lilv_state_free (state);
    return turtle;
}

bool Lv2Player::restoreState (const std::string& turtle, bool setPortValues)
{
    if (impl->instance == nullptr)
        return false;
    // Parsed with the instance's own URID map, so that the numbers in the state mean the same to
    // the plug-in as those it mapped itself.
    auto* state = lilv_state_new_from_string (world().world, &impl->urids.mapFeature, turtle.c_str());
    if (state == nullptr)
        return false;
    // Without the callback lilv restores the plug-in's internal state but leaves the control ports
    // as they are. The return value below says that the text was parsed, not that the plug-in
    // accepted its contents.
    lilv_state_restore (state, impl->instance, setPortValues ? Impl::setPortValue : nullptr, impl.get(), 0, impl->features);
    lilv_state_free (state);
    return true;
}

std::vector<float> renderLv2 (const Lv2Script& script, double sampleRate, juce::String& error, const Lv2RunWatch& watch)
{
    // Finds the block length limits to announce: runs of 64, 256 and 100 frames give 256 and 64.
    // An empty script leaves shortest at INT32_MAX, which the clamp below brings down to 1; a run
    // of length 0 is likewise raised to 1.
    int32_t longest = 1, shortest = INT32_MAX;
    for (const auto& run : script)
    {
        longest = std::max (longest, (int32_t) run.length);
        shortest = std::min (shortest, (int32_t) run.length);
    }
    // A fresh instance for each call, destroyed on return, so one render can't influence the next.
    // The control ports are connected, as in an ordinary host.
    Lv2Player::Impl instance (sampleRate, longest, std::clamp (shortest, 1, longest), true);
    if (instance.instance == nullptr)
    {
        // error is written on failure alone, so the caller should pass in an empty one to tell the
        // two cases apart.
        error = instance.error;
        return {};
    }
    std::vector<float> rendered;
    for (size_t i = 0; i < script.size(); ++i)
        instance.run (script[i], rendered, watch, i);
    return rendered;
}
} // namespace bultahost
