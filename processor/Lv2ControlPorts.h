// What BULTA.lv2 does with its parameters' control ports (Lv2Ports.h), one
// object per instance, used by the entry in front of JUCE's wrapper.
//
// A port acts when its value changes: the entry hands JUCE's wrapper a
// patch:Set for the parameter at the run's first sample, as if the host had
// sent it, and echoes it on the output so that hosts showing the property
// follow. A port that keeps its value does nothing, so the properties, the
// editor, programs and undo keep the parameter where they put it.
//
// "Changes" is counted from the value the port last acted with (or, before
// that, the parameter's default), which the saved state records. After a
// restore a port acts only where its value differs both from that record (a
// state without one, as BULTA 1.2 saved: the defaults) and from the value it
// held when the state was restored, so neither ports at their defaults nor
// ports the host left as they were override what the state says, while
// ports a host restores alone (with no state) take effect.
//
// Threads: connect, collect, writeChanges, echo and noteReported run on the
// audio thread and neither allocate nor lock; restored and savedValues run
// on the host's state thread, takeReported on its UI thread. They share only
// atomics.
#pragma once

#include "processor/Lv2Atoms.h"
#include "processor/Lv2Ports.h"

#include <array>
#include <atomic>
#include <optional>

namespace bulta::lv2
{
class ControlPorts
{
public:
    using Values = std::array<float, kControlPorts>;

    explicit ControlPorts (LV2_URID_Map& map);

    // Audio thread.
    void connect (std::size_t port, const float* data) noexcept { connected[port] = data; }
    // Reads the ports at the start of a run and notes which act.
    void collect() noexcept;
    // Writes a patch:Set for each port that acts (into a sequence being forged,
    // at frame 0); false if the forge ran out of room.
    bool writeChanges (LV2_Atom_Forge& forge) const noexcept;
    // Appends the same patch:Sets to the host's output (capacity: the room for
    // its body); each comes at the frame of the last event already there.
    void echo (LV2_Atom_Sequence& output, uint32_t capacity) noexcept;
    // Notes the parameter values the plug-in itself reported in its output
    // (the editor, programs, undo), for the UI to write to the ports.
    void noteReported (const LV2_Atom_Sequence& output) noexcept;

    // State thread. A restored state's record of the applied values, or
    // nothing when it has none.
    void restored (const std::optional<Values>& record) noexcept;
    Values savedValues() const noexcept;

    // UI thread: calls write (port, value) for each value reported since the
    // last call. The port then comes back with a value the parameter already
    // had, maybe older than the editor's latest: collect() takes it as the
    // port's own without acting, so it never pulls the parameter back.
    template <class Write>
    void takeReported (Write&& write)
    {
        const auto bits = reportedBits.exchange (0, std::memory_order_acq_rel);
        for (std::size_t port = 0; port < kControlPorts; ++port)
        {
            if (((bits >> port) & 1u) == 0)
                continue;
            const float value = reported[port].load (std::memory_order_relaxed);
            written[port].store (value, std::memory_order_release);
            write (port, value);
        }
    }

    static Values defaults() noexcept;

private:
    bool writePatchSet (LV2_Atom_Forge& forge, std::size_t port, float value) const noexcept;

    std::array<const float*, kControlPorts> connected {};
    std::array<std::atomic<float>, kControlPorts> applied;

    // A restore's baselines, taken over by the next run.
    std::array<std::atomic<float>, kControlPorts> restoredRecord, restoredSeen;
    std::atomic<bool> restorePending { false };

    // The ports acting in this run, with the parameter values they set.
    uint32_t acting = 0;
    Values actingValues {};

    std::array<std::atomic<float>, kControlPorts> reported;
    std::atomic<uint32_t> reportedBits { 0 };
    // The value the UI last wrote to each port and the port has not yet
    // brought back (NaN: none).
    std::array<std::atomic<float>, kControlPorts> written;

    std::array<LV2_URID, kControlPorts> properties {};
    LV2_URID patchSet, patchProperty, patchValue, atomObject, atomFloat;
    LV2_Atom_Forge echoForge {};
    std::array<uint64_t, 16> echoRoom {};

    static_assert (kControlPorts <= 32, "the ports acting in a run are bits of one word");
};
} // namespace bulta::lv2
