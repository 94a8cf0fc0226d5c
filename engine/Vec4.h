#pragma once

#include <cstdint>

// Four floats processed side by side (the four sub-samples of the 4x-rate
// oscillator), with the GCC/Clang vector extension so that every operation
// becomes one SSE instruction on any x86-64.
namespace bulta
{
using Vec4 = float __attribute__ ((vector_size (16)));
using Mask4 = std::int32_t __attribute__ ((vector_size (16)));
// Eight floats: two Vec4 side by side (two SSE or one AVX instruction each).
using Vec8 = float __attribute__ ((vector_size (32)));

using Mask8 = std::int32_t __attribute__ ((vector_size (32)));
// Vec8 values pass only between inline functions of one build, so GCC's note
// that their calling convention differs with and without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
// The lanes of comparisons between V: Mask4 for Vec4, Mask8 for Vec8.
template <class V>
using LanesMask = decltype (V {} < V {});

inline Vec4 select (Mask4 m, Vec4 a, Vec4 b) noexcept { return m ? a : b; }

template <class V>
[[gnu::always_inline]] inline V absolute (V x) noexcept
{
    return reinterpret_cast<V> (reinterpret_cast<LanesMask<V>> (x) & 0x7fffffff);
}

// |magnitude| with the sign of sign.
template <class V>
[[gnu::always_inline]] inline V withSignOf (V magnitude, V sign) noexcept
{
    using M = LanesMask<V>;
    return reinterpret_cast<V> ((reinterpret_cast<M> (magnitude) & INT32_MAX) | (reinterpret_cast<M> (sign) & INT32_MIN));
}

// True when any lane of the mask is set.
template <class M>
[[gnu::always_inline]] inline bool anyLane (M m) noexcept
{
    std::int32_t all = 0;
    for (int j = 0; j < static_cast<int> (sizeof m / sizeof m[0]); ++j)
        all |= m[j];
    return all != 0;
}
} // namespace bulta
