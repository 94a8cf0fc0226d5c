#pragma once

#include "engine/Quality.h"

#include <cstdint>

namespace bulta
{
// The user's quality setting (the setup view's "Kvalitet"): the voice's body
// always in normal quality, always in high quality, or in high quality only
// while the host renders offline, where the extra CPU cost does not matter.
// Not a host parameter: it is saved with the state.
enum class QualityChoice : std::uint8_t
{
    normal,
    hq,
    hqWhenRendering
};

// The quality the voice renders with under a choice, while the host renders
// in real time or (nonRealtime) offline.
constexpr Quality qualityFor (QualityChoice choice, bool nonRealtime) noexcept
{
    const bool high = choice == QualityChoice::hq || (choice == QualityChoice::hqWhenRendering && nonRealtime);
    return high ? Quality::high : Quality::normal;
}
} // namespace bulta
