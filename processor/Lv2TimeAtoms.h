// Reading the host's time:Position objects and writing the one JUCE's LV2
// wrapper reads, for BULTA.lv2's entry point.
#pragma once

#include "processor/Lv2Transport.h"

#include "processor/Lv2Atoms.h"

#include <optional>

namespace bulta::lv2
{
// The URIDs of the atom types and time properties involved, mapped once when
// an instance is made.
struct TimeUrids
{
    explicit TimeUrids (const LV2_URID_Map& map) noexcept;

    LV2_URID atomObject, atomBlank, atomBool, atomInt, atomLong, atomFloat, atomDouble;
    LV2_URID position, speed, beat, bar, barBeat, beatUnit, beatsPerBar, beatsPerMinute, frame;
};

// The update an atom carries when it is a time:Position object, else nothing.
// Numbers may come as any of the atom number types; a property of another
// type is left out of the update.
std::optional<PositionUpdate> readPosition (const LV2_Atom& atom, const TimeUrids& urids) noexcept;

// Writes the transport as a complete time:Position event at frame 0, in the
// form JUCE's LV2 wrapper reads: time:beat in quarter notes, the tempo of the
// quarter notes as they pass, time:speed 1 while the beats run and 0 when not,
// and every other property the wrapper looks for (it reads a missing one
// through a null pointer). False when the forge ran out of room.
bool writePosition (LV2_Atom_Forge& forge, const TimeUrids& urids, const TransportNow& now) noexcept;
} // namespace bulta::lv2
