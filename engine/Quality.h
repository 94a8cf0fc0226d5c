#pragma once

#include <cstdint>

namespace bulta
{
// How the voice renders its body. Normal: the oscillator and the shaper at
// four times the rate with the triangle's corners as they fall, two 2-pole
// anti-alias low-passes per path, every fourth sub-sample kept. High: the same
// oscillator and shaper with band-limited corners, decimated by two steep
// half-band filters (4x to 2x to 1x), for a pushed body without audible
// aliasing. Neither adds latency; the rest of the voice is the same.
enum class Quality : std::uint8_t
{
    normal,
    high
};
} // namespace bulta
