/*
 * Turns changes of the control ports into patch:Set events and keeps the baselines those changes
 * are counted from. Within a run collect() comes first: it compares the ports with their baselines
 * and leaves the result in acting and actingValues, which writeChanges() and echo() then read. In
 * the other direction, noteReported() picks parameter values out of the output and leaves them for
 * takeReported(), whose writes collect() recognises when they come back on a port. A restore only
 * leaves new baselines and a flag; the next collect() takes them over.
 */
#include "processor/Lv2ControlPorts.h"

#include <bit>
#include <limits>

namespace bulta::lv2
{
namespace
{
    // A port's value is "the same" when it is the very same float: any
    // other value, however close, is a host's change.
    bool same (float a, float b) noexcept
    {
        // Comparing bits makes 0.0f and -0.0f differ, and lets a NaN equal itself, which == would
        // not; the NaN kept in written therefore never matches a number.
        return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b);
    }

    template <class Visit>
    void forEachEvent (const LV2_Atom_Sequence& sequence, Visit&& visit)
    {
        // The size in the atom's header bounds the walk, so it must cover the events written, not
        // the buffer's capacity.
        for (auto* event = lv2_atom_sequence_begin (&sequence.body);
             ! lv2_atom_sequence_is_end (&sequence.body, sequence.atom.size, event);
             event = lv2_atom_sequence_next (event))
            visit (*event);
    }
} // namespace

ControlPorts::ControlPorts (LV2_URID_Map& map)
    : patchSet (map.map (map.handle, LV2_PATCH__Set)),
      patchProperty (map.map (map.handle, LV2_PATCH__property)),
      patchValue (map.map (map.handle, LV2_PATCH__value)),
      atomObject (map.map (map.handle, LV2_ATOM__Object)),
      atomFloat (map.map (map.handle, LV2_ATOM__Float))
{
    // Mapping allocates: it happens here, when the instance is made.
    for (std::size_t port = 0; port < kControlPorts; ++port)
        properties[port] = map.map (map.handle, propertyUri (port).c_str());

    const auto initial = defaults();
    for (std::size_t port = 0; port < kControlPorts; ++port)
    {
        // With the default as baseline, a port that starts at its default stays quiet, and one
        // that starts elsewhere acts in the first run.
        applied[port] = initial[port];
        restoredRecord[port] = initial[port];
        restoredSeen[port] = initial[port];
        reported[port] = initial[port];
        // A default here instead of NaN would make collect() take a host's move back to the
        // default for a write by the UI, and the port would not act.
        written[port] = std::numeric_limits<float>::quiet_NaN();
    }
    lv2_atom_forge_init (&echoForge, &map);
}

ControlPorts::Values ControlPorts::defaults() noexcept
{
    Values values {};
    for (std::size_t port = 0; port < kControlPorts; ++port)
        values[port] = params::kParameters[port].def;
    return values;
}

void ControlPorts::collect() noexcept
{
    // A run without changes must leave nothing over from the run before for writeChanges() and
    // echo().
    acting = 0;
    // The exchange uses up each restore once, and its acquire side makes the baselines stored
    // before the flag visible here.
    const bool afterRestore = restorePending.exchange (false, std::memory_order_acq_rel);
    for (std::size_t port = 0; port < kControlPorts; ++port)
    {
        const float* data = connected[port];
        const float last = applied[port].load (std::memory_order_relaxed);
        if (afterRestore)
        {
            const float record = restoredRecord[port].load (std::memory_order_relaxed);
            const float seen = restoredSeen[port].load (std::memory_order_relaxed);
            // An unconnected port stands in with the record itself, so it cannot act.
            const float value = data != nullptr ? *data : record;
            // With a record of 0.2 and 0.5 seen at the restore, a port at 0.2 or 0.5 stays quiet,
            // while one at 0.7 acts.
            const bool acts = ! same (value, record) && ! same (value, seen);
            const auto parameterValue = parameterValueOf (port, value);
            if (acts && parameterValue)
            {
                acting |= 1u << port;
                actingValues[port] = *parameterValue;
            }
            // From now on the port acts when it leaves the value it has now.
            applied[port].store (parameterValue ? value : record, std::memory_order_relaxed);
            continue;
        }
        // The baseline stays, so a port connected again later is compared with the value it last
        // had.
        if (data == nullptr)
            continue;
        const float value = *data;
        // The UI's write of a value the plug-in reported, now on the port:
        // the parameter has had it already (and may have moved on since), so
        // the port only takes it as its own.
        if (float write = written[port].load (std::memory_order_acquire); same (value, write))
        {
            // A newer write, made meanwhile, stays for a later run.
            written[port].compare_exchange_strong (write, std::numeric_limits<float>::quiet_NaN(), std::memory_order_acq_rel);
            // Without this the next run, with the write already cleared, would see a change: from
            // 0.3 to a written 0.6, the port would act one run late.
            applied[port].store (value, std::memory_order_relaxed);
            continue;
        }
        if (same (value, last))
            continue;
        // NaN is ignored and leaves the port where it last acted.
        if (const auto parameterValue = parameterValueOf (port, value))
        {
            // The event carries the converted parameter value, but applied keeps the raw port
            // value, because that is what the next run compares.
            acting |= 1u << port;
            actingValues[port] = *parameterValue;
            applied[port].store (value, std::memory_order_relaxed);
        }
    }
    // A value the plug-in reported earlier is no longer the parameter's.
    if (acting != 0)
        reportedBits.fetch_and (~acting, std::memory_order_acq_rel);
}

bool ControlPorts::writePatchSet (LV2_Atom_Forge& forge, std::size_t port, float value) const noexcept
{
    LV2_Atom_Forge_Frame object;
    // The forge calls return 0 when out of room, so the chain stops at the first failure. The pop
    // returns nothing, hence the comma and true.
    return lv2_atom_forge_frame_time (&forge, 0) != 0
           && lv2_atom_forge_object (&forge, &object, 0, patchSet) != 0
           && lv2_atom_forge_key (&forge, patchProperty) != 0
           && lv2_atom_forge_urid (&forge, properties[port]) != 0
           && lv2_atom_forge_key (&forge, patchValue) != 0
           && lv2_atom_forge_float (&forge, value) != 0
           && (lv2_atom_forge_pop (&forge, &object), true);
}

bool ControlPorts::writeChanges (LV2_Atom_Forge& forge) const noexcept
{
    for (std::size_t port = 0; port < kControlPorts; ++port)
        if (((acting >> port) & 1u) != 0 && ! writePatchSet (forge, port, actingValues[port]))
            return false;
    return true;
}

void ControlPorts::echo (LV2_Atom_Sequence& output, uint32_t capacity) noexcept
{
    if (acting == 0)
        return;
    int64_t frame = 0;
    // Appended events must not go back in time: after events at frames 0 and 64, the echoes come
    // at 64.
    forEachEvent (output, [&frame] (const LV2_Atom_Event& event) { frame = std::max (frame, event.time.frames); });
    for (std::size_t port = 0; port < kControlPorts; ++port)
    {
        if (((acting >> port) & 1u) == 0)
            continue;
        // One event: its frame (8 bytes) and the object atom after it.
        lv2_atom_forge_set_buffer (&echoForge, reinterpret_cast<uint8_t*> (echoRoom.data()), sizeof (echoRoom));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&echoForge, &sequence, 0);
        if (! writePatchSet (echoForge, port, actingValues[port]))
            return;
        lv2_atom_forge_pop (&echoForge, &sequence);
        auto* event = lv2_atom_sequence_begin (&reinterpret_cast<LV2_Atom_Sequence*> (echoRoom.data())->body);
        // writePatchSet() stamps frame 0, which is replaced in place before the event is copied to
        // the output.
        event->time.frames = frame;
        if (lv2_atom_sequence_append_event (&output, capacity, event) == nullptr)
            return;
    }
}

// The entry calls this before echo(), so the echoes are not taken for values the plug-in reported
// itself.
void ControlPorts::noteReported (const LV2_Atom_Sequence& output) noexcept
{
    forEachEvent (output, [this] (const LV2_Atom_Event& event) {
        if (event.body.type != atomObject)
            return;
        const auto& object = *reinterpret_cast<const LV2_Atom_Object*> (&event.body);
        if (object.body.otype != patchSet)
            return;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        // The list of keys ends with 0; a key the object lacks leaves its pointer null.
        lv2_atom_object_get (&object, patchProperty, &property, patchValue, &value, 0);
        if (property == nullptr || value == nullptr || value->type != atomFloat || value->size != sizeof (float))
            return;
        const auto urid = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
        for (std::size_t port = 0; port < kControlPorts; ++port)
        {
            if (properties[port] != urid)
                continue;
            // The value goes in before its bit is set, so takeReported() finds it once it sees the
            // bit. Of several reports before that, the last one counts.
            reported[port].store (reinterpret_cast<const LV2_Atom_Float*> (value)->body, std::memory_order_relaxed);
            reportedBits.fetch_or (1u << port, std::memory_order_acq_rel);
        }
    });
}

void ControlPorts::restored (const std::optional<Values>& record) noexcept
{
    const auto baseline = record.value_or (defaults());
    for (std::size_t port = 0; port < kControlPorts; ++port)
    {
        const float* data = connected[port];
        restoredRecord[port].store (baseline[port], std::memory_order_relaxed);
        // For an unconnected port both baselines are the record, so a different value connected
        // before the next run acts.
        restoredSeen[port].store (data != nullptr ? *data : baseline[port], std::memory_order_relaxed);
    }
    // Set last, with release, so that a run that sees the flag also sees the baselines above.
    restorePending.store (true, std::memory_order_release);
}

ControlPorts::Values ControlPorts::savedValues() const noexcept
{
    // Until a run has taken the restore over, applied still holds the values from before it; a
    // save in between must give back the restored record.
    const bool pending = restorePending.load (std::memory_order_acquire);
    Values values {};
    for (std::size_t port = 0; port < kControlPorts; ++port)
        values[port] = (pending ? restoredRecord[port] : applied[port]).load (std::memory_order_relaxed);
    return values;
}
} // namespace bulta::lv2
