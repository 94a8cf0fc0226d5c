// BULTA.lv2's entry point, in front of JUCE's LV2 wrapper.
//
// Two things JUCE's wrapper does not do the way LV2 hosts need:
//
// - Unconnected sidechain ports. The description lets hosts leave them
//   unconnected (lv2:connectionOptional), and a host then connects them to
//   null; JUCE's wrapper would read through that null pointer. Such a port is
//   connected to shared silent samples instead.
//
// - The transport. JUCE's wrapper knows the host's position only in a run
//   whose input carries a time:Position object, forgets it at the next run,
//   and reads quarter notes only from time:beat. Hosts such as Ardour send a
//   position only when the transport does something else than roll on, and as
//   time:bar and time:barBeat. So the entry keeps the host's transport itself
//   (HostTransport), strips the host's time:Position objects from the input,
//   and hands JUCE a complete position for every run. An update in the middle
//   of a run that moves the beats (a locate, a tempo or speed change) splits
//   the run there, so it takes effect from that very sample, as a VST3 host
//   splitting its block would.
//
// - The parameters' control ports (Lv2Ports.h). JUCE's wrapper knows its
//   parameters only as properties; a port whose value changes becomes a
//   patch:Set in JUCE's input at the run's first sample, and is echoed on the
//   output (Lv2ControlPorts.h). The saved state records the port values last
//   applied, beside JUCE's own state. While the editor is open, a UI
//   descriptor in front of JUCE's writes the values the plug-in reports
//   (the editor, programs, undo) to the ports, so that they stay in step.
//
// The instance handle stays JUCE's own, so the state interface, the editor
// and instance access work exactly as before; the entry finds its own record
// of an instance through a fixed, lock-free table. Nothing on the audio thread
// allocates or locks. JUCE's own lv2_descriptor is compiled under another name
// (see CMakeLists.txt); this file is part of the LV2 plug-in only.
#include "processor/Lv2ControlPorts.h"
#include "processor/Lv2TimeAtoms.h"
#include "processor/Lv2Transport.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

extern "C" const LV2_Descriptor* bulta_juce_lv2_descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* bulta_juce_lv2ui_descriptor (uint32_t index);

namespace
{
// JUCE numbers the ports: audio inputs, audio outputs, then the atom input and
// output sequences and its control ports. BULTA's only input bus is the stereo
// sidechain and its output is at most stereo.
constexpr uint32_t kSidechainPorts = 2;
constexpr uint32_t kAudioPorts = 4;
constexpr uint32_t kSequenceIn = 4;
constexpr uint32_t kSequenceOut = 5;

// Used when a host names no maximum block length (JUCE's wrapper refuses to
// run then, but the silence must never be shorter than a block).
constexpr int64_t kFallbackBlockLength = 8192;

// Room for the copy of the host's input handed to JUCE, and for JUCE's output
// of the later parts of a split run; at least the host's own sequence size.
constexpr int64_t kMinimumSequenceRoom = 65536;

// Room in JUCE's input for the patch:Sets of ports that act (one event each:
// its frame, the object and two properties).
constexpr int64_t kControlPortsRoom = 96 * (int64_t) bulta::lv2::kControlPorts;

// Parts a run is split into at most; later updates in the same run take
// effect at the end of the last part.
constexpr int kMaxParts = 16;

//==============================================================================
// Silent samples for unconnected sidechain ports, at least as many as the
// largest block any instance was prepared for. They are only ever read, so
// all instances share them. A longer run is added when an instance needs it
// and none is freed while the library is loaded, so no port ever points at
// freed memory.
std::mutex silenceLock;
std::list<std::vector<float>> silences;
std::atomic<const float*> silence { nullptr };

void provideSilence (int64_t samples)
{
    const std::scoped_lock lock (silenceLock);
    if (! silences.empty() && (int64_t) silences.back().size() >= samples)
        return;
    silences.emplace_back ((size_t) samples, 0.0f);
    silence = silences.back().data();
}

//==============================================================================
template <class T>
const T* featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return static_cast<const T*> ((*feature)->data);
    return nullptr;
}

// An integer option the host passes at instantiation (a buf-size length), or
// 0 when it names none.
int64_t integerOption (const LV2_Feature* const* features, const char* key)
{
    const auto* map = featureData<LV2_URID_Map> (features, LV2_URID__map);
    const auto* options = featureData<LV2_Options_Option> (features, LV2_OPTIONS__options);
    if (map == nullptr || options == nullptr)
        return 0;

    const auto wanted = map->map (map->handle, key);
    const auto intType = map->map (map->handle, LV2_ATOM__Int);
    const auto longType = map->map (map->handle, LV2_ATOM__Long);
    for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
    {
        if (option->key != wanted || option->value == nullptr)
            continue;
        if (option->type == intType && option->size == sizeof (int32_t))
            return *static_cast<const int32_t*> (option->value);
        if (option->type == longType && option->size == sizeof (int64_t))
            return *static_cast<const int64_t*> (option->value);
    }
    return 0;
}

const LV2_Descriptor& juceDescriptor()
{
    static const auto* descriptor = bulta_juce_lv2_descriptor (0);
    return *descriptor;
}

//==============================================================================
// What the entry keeps of one instance.
struct Instance
{
    Instance (LV2_Handle handle, double rate, LV2_URID_Map& map, int64_t sequenceRoom)
        : juce (handle), sampleRate (rate), transport (rate), urids (map), controls (map),
          appliedKey (map.map (map.handle, bulta::lv2::appliedValuesKey().c_str())),
          atomString (map.map (map.handle, LV2_ATOM__String)),
          input ((size_t) sequenceRoom / sizeof (uint64_t)),
          output ((size_t) sequenceRoom / sizeof (uint64_t))
    {
        lv2_atom_forge_init (&forge, &map);
    }

    uint32_t inputRoom() const noexcept { return (uint32_t) (input.size() * sizeof (uint64_t)); }
    uint32_t outputRoom() const noexcept { return (uint32_t) (output.size() * sizeof (uint64_t)); }

    const LV2_Handle juce;
    const double sampleRate;
    bulta::lv2::HostTransport transport;
    const bulta::lv2::TimeUrids urids;
    bulta::lv2::ControlPorts controls;
    const LV2_URID appliedKey, atomString;
    LV2_Atom_Forge forge {};

    // The host's connections.
    std::array<float*, kAudioPorts> audio {};
    const LV2_Atom_Sequence* hostInput = nullptr;
    LV2_Atom_Sequence* hostOutput = nullptr;

    // The input handed to JUCE, and JUCE's output of a split run's later
    // parts (atoms are 64-bit aligned).
    std::vector<uint64_t> input, output;
};

// Instances by JUCE's handle: open addressing over a fixed number of slots,
// written when an instance is made or freed, read without a lock by every
// call on the audio thread. An instance that finds no free slot runs without
// the entry's additions (as JUCE's wrapper alone would run it).
class InstanceTable
{
public:
    bool insert (LV2_Handle handle, Instance* instance) noexcept
    {
        for (size_t i = 0, slot = first (handle); i < kSlots; ++i, slot = (slot + 1) % kSlots)
        {
            auto key = slots[slot].key.load();
            if ((key == nullptr || key == removed()) && slots[slot].key.compare_exchange_strong (key, handle))
            {
                slots[slot].instance.store (instance, std::memory_order_release);
                return true;
            }
        }
        return false;
    }

    Instance* find (LV2_Handle handle) const noexcept
    {
        for (size_t i = 0, slot = first (handle); i < kSlots; ++i, slot = (slot + 1) % kSlots)
        {
            const auto key = slots[slot].key.load (std::memory_order_acquire);
            if (key == handle)
                return slots[slot].instance.load (std::memory_order_acquire);
            if (key == nullptr)
                return nullptr;
        }
        return nullptr;
    }

    void erase (LV2_Handle handle) noexcept
    {
        for (size_t i = 0, slot = first (handle); i < kSlots; ++i, slot = (slot + 1) % kSlots)
        {
            if (slots[slot].key.load() == handle)
            {
                slots[slot].instance.store (nullptr);
                slots[slot].key.store (removed());
                return;
            }
        }
    }

private:
    static constexpr size_t kSlots = 4096;

    static LV2_Handle removed() noexcept
    {
        static char marker;
        return &marker;
    }

    static size_t first (LV2_Handle handle) noexcept
    {
        return (size_t) (((uintptr_t) handle >> 4) * 0x9E3779B97F4A7C15ull >> 20) % kSlots;
    }

    struct Slot
    {
        std::atomic<LV2_Handle> key { nullptr };
        std::atomic<Instance*> instance { nullptr };
    };
    std::array<Slot, kSlots> slots;
};

InstanceTable& instances()
{
    static InstanceTable table;
    return table;
}

//==============================================================================
// The frame each event of the host's input counts at: within the run and
// never before the event ahead of it, so a host's events out of order or
// beyond the run still land in one part of it. An input that is not a
// sequence has no events; the events end at the first one that does not fit
// in the sequence (as a malformed size would have it).
template <class Visit>
void forEachEvent (const Instance& self, uint32_t samples, Visit&& visit)
{
    const auto& sequence = *self.hostInput;
    if (sequence.atom.type != self.forge.Sequence || sequence.atom.size < sizeof (LV2_Atom_Sequence_Body))
        return;
    const auto* const end = reinterpret_cast<const uint8_t*> (&sequence.body) + sequence.atom.size;
    const int64_t last = samples > 0 ? (int64_t) samples - 1 : 0;
    int64_t previous = 0;
    for (const auto* event = lv2_atom_sequence_begin (&sequence.body);
         ! lv2_atom_sequence_is_end (&sequence.body, sequence.atom.size, event);
         event = lv2_atom_sequence_next (event))
    {
        const auto* const body = reinterpret_cast<const uint8_t*> (event + 1);
        if (body > end || event->body.size > (size_t) (end - body))
            return;
        const int64_t frame = std::clamp (std::max (event->time.frames, previous), int64_t { 0 }, last);
        previous = frame;
        visit (*event, frame);
    }
}

// The host's time:Position updates among its events, with their frames. An
// update out of order (before the event ahead of it) says nothing sound about
// when it holds and is left out.
template <class Visit>
void forEachUpdate (const Instance& self, uint32_t samples, Visit&& visit)
{
    int64_t previous = 0;
    forEachEvent (self, samples, [&] (const LV2_Atom_Event& event, int64_t frame) {
        const bool inOrder = event.time.frames >= previous;
        previous = std::max (previous, event.time.frames);
        if (! inOrder)
            return;
        if (const auto update = bulta::lv2::readPosition (event.body, self.urids))
            visit (*update, frame);
    });
}

// Where the host's input splits the run: 0, the frames of the updates that
// move the beats, and the run's end.
int planParts (const Instance& self, uint32_t samples, std::array<int64_t, kMaxParts + 1>& bounds)
{
    auto transport = self.transport;
    int parts = 0;
    bounds[0] = 0;
    int64_t at = 0;
    forEachUpdate (self, samples, [&] (const bulta::lv2::PositionUpdate& update, int64_t frame) {
        transport.advance (frame - at);
        at = frame;
        if (frame > bounds[(size_t) parts] && parts + 1 < kMaxParts && transport.wouldMove (update))
            bounds[(size_t) ++parts] = frame;
        transport.apply (update);
    });
    bounds[(size_t) ++parts] = samples;
    return parts;
}

// Applies the host's updates at this frame (the transport stands there).
void applyUpdatesAt (Instance& self, uint32_t samples, int64_t at)
{
    forEachUpdate (self, samples, [&] (const bulta::lv2::PositionUpdate& update, int64_t frame) {
        if (frame == at)
            self.transport.apply (update);
    });
}

// JUCE's input for the part [from, to): the transport at its start, then the
// host's events of the part other than time:Position, counted from its start.
// The run's check of the host's input size makes sure the copy fits.
void writePartInput (Instance& self, uint32_t samples, int64_t from, int64_t to)
{
    auto& forge = self.forge;
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (self.input.data()), self.inputRoom());
    LV2_Atom_Forge_Frame sequence;
    bool fits = lv2_atom_forge_sequence_head (&forge, &sequence, 0) != 0;
    if (const auto now = self.transport.now(); fits && now)
        fits = bulta::lv2::writePosition (forge, self.urids, *now);
    // The ports that act, before the host's own messages (so a host's
    // patch:Set for the same parameter in this run has the last word).
    if (from == 0)
        fits = fits && self.controls.writeChanges (forge);
    forEachEvent (self, samples, [&] (const LV2_Atom_Event& event, int64_t frame) {
        // The last part takes every event left (a run of no samples has one
        // part, from 0 to 0).
        const bool inPart = frame >= from && (frame < to || to >= (int64_t) samples);
        if (! fits || ! inPart || bulta::lv2::readPosition (event.body, self.urids))
            return;
        fits = lv2_atom_forge_frame_time (&forge, frame - from) != 0
               && lv2_atom_forge_write (&forge, &event.body, (uint32_t) sizeof (LV2_Atom) + event.body.size) != 0;
    });
    lv2_atom_forge_pop (&forge, &sequence);
}

// Brings the transport from `from` to `to`, applying the updates between.
void carryTransport (Instance& self, uint32_t samples, int64_t from, int64_t to)
{
    int64_t at = from;
    forEachUpdate (self, samples, [&] (const bulta::lv2::PositionUpdate& update, int64_t frame) {
        if (frame <= from || frame >= to)
            return;
        self.transport.advance (frame - at);
        at = frame;
        self.transport.apply (update);
    });
    self.transport.advance (to - at);
}

void connectAudio (Instance& self, int64_t offset)
{
    for (uint32_t port = 0; port < kAudioPorts; ++port)
    {
        float* data = self.audio[port];
        if (data == nullptr && port < kSidechainPorts)
            data = const_cast<float*> (silence.load()); // silent throughout: no offset
        else if (data != nullptr)
            data += offset;
        juceDescriptor().connect_port (self.juce, port, data);
    }
}

// Adds the events JUCE wrote for a later part to the host's output, counted
// from the start of the run; what does not fit is left out, as it would be
// had JUCE written it there.
void appendPartOutput (Instance& self, uint32_t hostRoom, int64_t from)
{
    const auto& written = *reinterpret_cast<const LV2_Atom_Sequence*> (self.output.data());
    for (auto* event = lv2_atom_sequence_begin (&written.body);
         ! lv2_atom_sequence_is_end (&written.body, written.atom.size, event);
         event = lv2_atom_sequence_next (event))
    {
        event->time.frames += from;
        lv2_atom_sequence_append_event (self.hostOutput, hostRoom, event);
    }
}

void run (Instance& self, uint32_t samples)
{
    const auto& juce = juceDescriptor();
    if (self.hostInput == nullptr || self.hostOutput == nullptr
        || uint64_t { self.hostInput->atom.size } + 256 + kControlPortsRoom > self.inputRoom())
    {
        // Nothing to read from, or more than the copy holds: JUCE reads the
        // host's input as it is, and the transport still follows the host.
        // The control ports wait for a run that has room (they act when their
        // value differs from the one they last acted with).
        if (self.hostInput != nullptr)
        {
            applyUpdatesAt (self, samples, 0);
            carryTransport (self, samples, 0, samples);
        }
        juce.connect_port (self.juce, kSequenceIn, const_cast<LV2_Atom_Sequence*> (self.hostInput));
        juce.run (self.juce, samples);
        return;
    }

    self.controls.collect();
    std::array<int64_t, kMaxParts + 1> bounds;
    const int parts = planParts (self, samples, bounds);
    // The host's room for the output, counted as JUCE's wrapper counts it
    // (the whole buffer, header included), in whole 64-bit steps as events
    // are padded.
    const uint32_t hostRoom = (self.hostOutput->atom.size >= sizeof (LV2_Atom) ? self.hostOutput->atom.size - (uint32_t) sizeof (LV2_Atom) : 0u) & ~7u;

    juce.connect_port (self.juce, kSequenceIn, self.input.data());
    for (int part = 0; part < parts; ++part)
    {
        const auto from = bounds[(size_t) part], to = bounds[(size_t) part + 1];
        applyUpdatesAt (self, samples, from);
        writePartInput (self, samples, from, to);
        if (parts > 1)
            connectAudio (self, from);
        if (part == 1)
            juce.connect_port (self.juce, kSequenceOut, self.output.data());
        if (part >= 1)
        {
            auto& out = *reinterpret_cast<LV2_Atom_Sequence*> (self.output.data());
            out.atom.size = self.outputRoom() - (uint32_t) sizeof (LV2_Atom);
        }

        juce.run (self.juce, (uint32_t) (to - from));

        if (part >= 1)
            appendPartOutput (self, hostRoom, from);
        carryTransport (self, samples, from, to);
    }
    if (parts > 1)
    {
        connectAudio (self, 0);
        juce.connect_port (self.juce, kSequenceOut, self.hostOutput);
    }
    self.controls.noteReported (*self.hostOutput);
    self.controls.echo (*self.hostOutput, hostRoom);
}

//==============================================================================
// The saved state: JUCE's own, and beside it the port values last applied
// (as text: "octave -1 wave 0 ...").
const LV2_State_Interface* juceState()
{
    static const auto* state = static_cast<const LV2_State_Interface*> (juceDescriptor().extension_data (LV2_STATE__interface));
    return state;
}

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                            const LV2_Feature* const* features)
{
    const auto status = juceState()->save (handle, store, state, flags, features);
    if (auto* self = instances().find (handle); self != nullptr && status == LV2_STATE_SUCCESS)
    {
        const auto text = bulta::lv2::writeValues (self->controls.savedValues());
        return store (state, self->appliedKey, text.c_str(), text.size() + 1, self->atomString, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }
    return status;
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t flags,
                               const LV2_Feature* const* features)
{
    const auto status = juceState()->restore (handle, retrieve, state, flags, features);
    if (auto* self = instances().find (handle))
    {
        size_t size = 0;
        uint32_t type = 0, valueFlags = 0;
        const auto* data = static_cast<const char*> (retrieve (state, self->appliedKey, &size, &type, &valueFlags));
        std::optional<bulta::lv2::ControlPorts::Values> record;
        if (auto values = bulta::lv2::ControlPorts::defaults(); data != nullptr && type == self->atomString
                                                                && bulta::lv2::readValues ({ data, strnlen (data, size) }, values))
            record = values;
        self->controls.restored (record);
    }
    return status;
}

const LV2_State_Interface stateInterface { saveState, restoreState };

//==============================================================================
// JUCE's build step writes the description through this extension of its
// wrapper (the helper loads the plug-in and calls it); the parameters' ports
// and the presets' port values are added to what JUCE wrote.
constexpr const char* kTurtleRecall = "https://lv2-extensions.juce.com/turtle_recall";

struct TurtleRecall
{
    int (*doRecall) (const char* libraryPath);
};

bool appendTo (const std::filesystem::path& file, const std::string& text)
{
    std::ofstream stream (file, std::ios::binary | std::ios::app);
    stream << text;
    return static_cast<bool> (stream.flush());
}

const TurtleRecall turtleRecall { [] (const char* libraryPath) -> int {
    const auto* juce = static_cast<const TurtleRecall*> (juceDescriptor().extension_data (kTurtleRecall));
    if (juce == nullptr || juce->doRecall == nullptr)
        return 1;
    if (const int result = juce->doRecall (libraryPath); result != 0)
        return result;
    std::error_code error;
    const auto bundle = std::filesystem::absolute (libraryPath, error).parent_path();
    return ! error && appendTo (bundle / "dsp.ttl", bulta::lv2::describeControlPorts())
                   && appendTo (bundle / "manifest.ttl", bulta::lv2::describePresetPortValues())
               ? 0
               : 1;
} };

LV2_Descriptor makeDescriptor()
{
    auto descriptor = juceDescriptor();
    descriptor.instantiate = [] (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features) {
        const auto blockLength = integerOption (features, LV2_BUF_SIZE__maxBlockLength);
        provideSilence (blockLength > 0 ? blockLength : kFallbackBlockLength);
        auto* handle = juceDescriptor().instantiate (&juceDescriptor(), rate, bundle, features);
        auto* map = const_cast<LV2_URID_Map*> (featureData<LV2_URID_Map> (features, LV2_URID__map));
        if (handle != nullptr && map != nullptr)
        {
            const auto room = std::max (integerOption (features, LV2_BUF_SIZE__sequenceSize), kMinimumSequenceRoom);
            auto instance = std::make_unique<Instance> (handle, rate, *map, room);
            if (instances().insert (handle, instance.get()))
                instance.release();
        }
        return handle;
    };
    descriptor.connect_port = [] (LV2_Handle handle, uint32_t port, void* data) {
        // JUCE's wrapper knows nothing of the parameters' ports.
        if (bulta::lv2::isControlPort (port))
        {
            if (auto* self = instances().find (handle))
                self->controls.connect (port - bulta::lv2::kFirstControlPort, static_cast<const float*> (data));
            return;
        }
        if (auto* self = instances().find (handle))
        {
            if (port < kAudioPorts)
                self->audio[port] = static_cast<float*> (data);
            else if (port == kSequenceIn)
                self->hostInput = static_cast<const LV2_Atom_Sequence*> (data);
            else if (port == kSequenceOut)
                self->hostOutput = static_cast<LV2_Atom_Sequence*> (data);
        }
        if (data == nullptr && port < kSidechainPorts)
            data = const_cast<float*> (silence.load());
        juceDescriptor().connect_port (handle, port, data);
    };
    descriptor.run = [] (LV2_Handle handle, uint32_t samples) {
        if (auto* self = instances().find (handle))
            run (*self, samples);
        else
            juceDescriptor().run (handle, samples);
    };
    descriptor.activate = [] (LV2_Handle handle) {
        // A host starts afresh after activation: the transport is unknown
        // until it says where it is.
        if (auto* self = instances().find (handle))
            self->transport = bulta::lv2::HostTransport (self->sampleRate);
        if (juceDescriptor().activate != nullptr)
            juceDescriptor().activate (handle);
    };
    descriptor.cleanup = [] (LV2_Handle handle) {
        auto* self = instances().find (handle);
        instances().erase (handle);
        juceDescriptor().cleanup (handle);
        delete self;
    };
    descriptor.extension_data = [] (const char* uri) -> const void* {
        if (std::strcmp (uri, LV2_STATE__interface) == 0)
            return &stateInterface;
        if (std::strcmp (uri, kTurtleRecall) == 0)
            return &turtleRecall;
        return juceDescriptor().extension_data (uri);
    };
    return descriptor;
}

//==============================================================================
// The editor's UI, in front of JUCE's. JUCE's UI reaches the plug-in through
// instance access and never writes a port; this one, at each idle call,
// writes the values the plug-in reported while the UI is open to the
// parameters' ports, so hosts showing the ports follow the editor.
struct UiLink
{
    LV2UI_Handle ui;
    LV2_Handle plugin;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
};

std::mutex uiLinksLock;
std::vector<UiLink> uiLinks;

const LV2UI_Descriptor& juceUi()
{
    static const auto* descriptor = bulta_juce_lv2ui_descriptor (0);
    return *descriptor;
}

void writeReportedValues (LV2UI_Handle ui)
{
    std::optional<UiLink> link;
    {
        const std::scoped_lock lock (uiLinksLock);
        for (const auto& l : uiLinks)
            if (l.ui == ui)
                link = l;
    }
    auto* self = link && link->write != nullptr ? instances().find (link->plugin) : nullptr;
    if (self == nullptr)
        return;
    self->controls.takeReported ([&] (std::size_t port, float value) {
        link->write (link->controller, bulta::lv2::kFirstControlPort + (uint32_t) port, sizeof (float), 0, &value);
    });
}

const LV2UI_Idle_Interface uiIdle { [] (LV2UI_Handle ui) -> int {
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (juceUi().extension_data (LV2_UI__idleInterface));
    const int result = idle != nullptr ? idle->idle (ui) : 0;
    writeReportedValues (ui);
    return result;
} };

LV2UI_Descriptor makeUiDescriptor()
{
    auto descriptor = juceUi();
    descriptor.instantiate = [] (const LV2UI_Descriptor*, const char* pluginUri, const char* bundle, LV2UI_Write_Function write,
                                 LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle {
        auto* ui = juceUi().instantiate (&juceUi(), pluginUri, bundle, write, controller, widget, features);
        auto* plugin = const_cast<void*> (featureData<void> (features, LV2_INSTANCE_ACCESS_URI));
        if (ui != nullptr && plugin != nullptr)
        {
            // Only what the plug-in reports from now on goes to the ports.
            if (auto* self = instances().find (plugin))
                self->controls.takeReported ([] (std::size_t, float) {});
            const std::scoped_lock lock (uiLinksLock);
            uiLinks.push_back ({ ui, plugin, write, controller });
        }
        return ui;
    };
    descriptor.cleanup = [] (LV2UI_Handle ui) {
        {
            const std::scoped_lock lock (uiLinksLock);
            uiLinks.erase (std::remove_if (uiLinks.begin(), uiLinks.end(), [ui] (const UiLink& l) { return l.ui == ui; }), uiLinks.end());
        }
        juceUi().cleanup (ui);
    };
    descriptor.extension_data = [] (const char* uri) -> const void* {
        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return &uiIdle;
        return juceUi().extension_data (uri);
    };
    return descriptor;
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    static const auto descriptor = makeDescriptor();
    return index == 0 ? &descriptor : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    static const auto descriptor = makeUiDescriptor();
    return index == 0 ? &descriptor : nullptr;
}
