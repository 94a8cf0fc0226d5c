/*
 * Translates between LV2 time:Position atoms and the plain transport structs. readPosition turns a
 * host's object into a PositionUpdate, the form HostTransport applies, and writePosition forges a
 * TransportNow into an event. Both work with the integer IDs in TimeUrids, which must be built
 * from the host's map first. Reading checks sizes before it copies a body, and writing stops at
 * the first forge call that fails.
 */
#include "processor/Lv2TimeAtoms.h"

#include <lv2/time/time.h>

#include <cmath>
#include <cstring>

namespace bulta::lv2
{
namespace
{
    LV2_URID mapped (const LV2_URID_Map& map, const char* uri) noexcept
    {
        return map.map (map.handle, uri);
    }

    // Copies from right behind the atom header without looking at the size, so the caller must
    // check atom.size first, as numberIn does.
    template <class T>
    T bodyAs (const LV2_Atom& atom) noexcept
    {
        T value;
        std::memcpy (&value, &atom + 1, sizeof value); // atom bodies need not be aligned for T
        return value;
    }

    std::optional<double> numberIn (const LV2_Atom& atom, const TimeUrids& u) noexcept
    {
        if ((atom.type == u.atomInt || atom.type == u.atomBool) && atom.size >= sizeof (int32_t))
            return static_cast<double> (bodyAs<int32_t> (atom));
        if (atom.type == u.atomLong && atom.size >= sizeof (int64_t))
            return static_cast<double> (bodyAs<int64_t> (atom));
        if (atom.type == u.atomFloat && atom.size >= sizeof (float))
            return static_cast<double> (bodyAs<float> (atom));
        if (atom.type == u.atomDouble && atom.size >= sizeof (double))
            return bodyAs<double> (atom);
        return std::nullopt;
    }
    // The bar the position is in, counted from 0.
    int64_t barOf (const TransportNow& now) noexcept
    {
        // Quarter notes become beats of beatUnit, then bars: in 6/8 a ppq of 7 is 14 eighths, 14 /
        // 6 = 2.33, so bar 2. floor puts a position before the start in bar -1, where a cast alone
        // would give 0.
        const double bars = std::floor (now.ppq * now.beatUnit / 4.0 / now.beatsPerBar);
        // A beatsPerBar of 0 makes the division infinite or NaN, and casting that to an integer is
        // undefined.
        return std::isfinite (bars) ? static_cast<int64_t> (bars) : 0;
    }
} // namespace

TimeUrids::TimeUrids (const LV2_URID_Map& map) noexcept
    : atomObject (mapped (map, LV2_ATOM__Object)),
      atomBlank (mapped (map, LV2_ATOM__Blank)),
      atomBool (mapped (map, LV2_ATOM__Bool)),
      atomInt (mapped (map, LV2_ATOM__Int)),
      atomLong (mapped (map, LV2_ATOM__Long)),
      atomFloat (mapped (map, LV2_ATOM__Float)),
      atomDouble (mapped (map, LV2_ATOM__Double)),
      position (mapped (map, LV2_TIME__Position)),
      speed (mapped (map, LV2_TIME__speed)),
      beat (mapped (map, LV2_TIME__beat)),
      bar (mapped (map, LV2_TIME__bar)),
      barBeat (mapped (map, LV2_TIME__barBeat)),
      beatUnit (mapped (map, LV2_TIME__beatUnit)),
      beatsPerBar (mapped (map, LV2_TIME__beatsPerBar)),
      beatsPerMinute (mapped (map, LV2_TIME__beatsPerMinute)),
      frame (mapped (map, LV2_TIME__frame))
{
}

std::optional<PositionUpdate> readPosition (const LV2_Atom& atom, const TimeUrids& u) noexcept
{
    // The size must cover the object's body header before otype below may be read.
    if ((atom.type != u.atomObject && atom.type != u.atomBlank) || atom.size < sizeof (LV2_Atom_Object_Body))
        return std::nullopt;
    const auto& object = reinterpret_cast<const LV2_Atom_Object&> (atom);
    if (object.body.otype != u.position)
        return std::nullopt;

    PositionUpdate update;
    const auto* const end = reinterpret_cast<const uint8_t*> (&object.body) + object.atom.size;
    for (auto* property = lv2_atom_object_begin (&object.body);
         ! lv2_atom_object_is_end (&object.body, object.atom.size, property);
         property = lv2_atom_object_next (property))
    {
        // A property that does not fit in the object ends it.
        const auto* const value = reinterpret_cast<const uint8_t*> (&property->value + 1);
        // The loop condition only checks that a property starts inside the object. value > end
        // comes first because a negative difference cast to size_t would look like plenty of room.
        // Properties read before the break stay in the update.
        if (value > end || property->value.size > (size_t) (end - value))
            break;
        // Empty when the type is not a number, so a repeated key with such a value clears the
        // field again. time:frame skips this number and is read as int64, since a double cannot
        // hold every integer above 2^53.
        const auto number = numberIn (property->value, u);
        if (property->key == u.speed)
            update.speed = number;
        else if (property->key == u.beat)
            update.beat = number;
        else if (property->key == u.bar)
            update.bar = number;
        else if (property->key == u.barBeat)
            update.barBeat = number;
        else if (property->key == u.beatUnit)
            update.beatUnit = number;
        else if (property->key == u.beatsPerBar)
            update.beatsPerBar = number;
        else if (property->key == u.beatsPerMinute)
            update.beatsPerMinute = number;
        else if (property->key == u.frame && property->value.type == u.atomLong && property->value.size >= sizeof (int64_t))
            update.frame = bodyAs<int64_t> (property->value);
    }
    return update;
}

bool writePosition (LV2_Atom_Forge& forge, const TimeUrids& u, const TransportNow& now) noexcept
{
    LV2_Atom_Forge_Frame object;
    bool written = lv2_atom_forge_frame_time (&forge, 0) != 0
                   && lv2_atom_forge_object (&forge, &object, 0, u.position) != 0;
    if (! written)
        return false;
    // Each key must come directly before its value, an order the && chain keeps. The speed is
    // already part of now.bpm, so only 1 or 0 goes out: 120 at half speed is written as speed 1
    // and tempo 60.
    written = lv2_atom_forge_key (&forge, u.speed) != 0 && lv2_atom_forge_float (&forge, now.playing ? 1.0f : 0.0f) != 0
              && lv2_atom_forge_key (&forge, u.beat) != 0 && lv2_atom_forge_double (&forge, now.ppq) != 0
              && lv2_atom_forge_key (&forge, u.beatsPerMinute) != 0 && lv2_atom_forge_double (&forge, now.bpm) != 0
              && lv2_atom_forge_key (&forge, u.beatsPerBar) != 0
              && lv2_atom_forge_float (&forge, static_cast<float> (now.beatsPerBar)) != 0
              && lv2_atom_forge_key (&forge, u.beatUnit) != 0 && lv2_atom_forge_int (&forge, now.beatUnit) != 0
              && lv2_atom_forge_key (&forge, u.bar) != 0 && lv2_atom_forge_long (&forge, barOf (now)) != 0
              && lv2_atom_forge_key (&forge, u.frame) != 0 && lv2_atom_forge_long (&forge, now.frame) != 0;
    // Runs after a failed write too, because the forge still points to the local frame, which ends
    // with this function.
    lv2_atom_forge_pop (&forge, &object);
    return written;
}
} // namespace bulta::lv2
