#pragma once

#include "engine/RenderBuild.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Floats side by side in vector lanes, with the GCC/Clang vector extension,
// so that each operation becomes one vector instruction (four lanes: SSE on
// x86-64, NEON on ARM) or, in the AVX2 build, one AVX instruction (eight
// lanes): Vec4 holds the four sub-samples
// of the 4x-rate oscillator or four smoothed fields, Vec8 eight samples of a
// piece. The helpers below serve code written once for one float and for
// lanes.
namespace bulta
{
using Vec4 = float __attribute__ ((vector_size (16)));
using Mask4 = std::int32_t __attribute__ ((vector_size (16)));
// Eight floats: two Vec4 side by side (two SSE or one AVX instruction each).
using Vec8 = float __attribute__ ((vector_size (32)));
using Mask8 = std::int32_t __attribute__ ((vector_size (32)));
// Every function that takes or returns Vec8 by value is always inlined, so
// it becomes part of its caller's build and no Vec8 crosses a call between
// code built with and without AVX: GCC's warning (-Wpsabi) that their calling
// convention changed in GCC 4.6 does not apply. It is left out of the log of
// the files that instantiate them (engine/CMakeLists.txt,
// tests/engine/CMakeLists.txt). (An unoptimised build of the engine tests
// checks this: a crossing renders wrong samples in the AVX2 build.)

// The lanes of comparisons between V: Mask4 for Vec4, Mask8 for Vec8.
template <class V>
using LanesMask = decltype (V {} < V {});

inline Vec4 select (Mask4 m, Vec4 a, Vec4 b) noexcept { return m ? a : b; }

// Code written once for one float and for lanes side by side takes V =
// float, Vec4 or Vec8; these helpers and the overloads for float below serve
// all three alike.
template <class V>
inline constexpr int lanesIn = static_cast<int> (sizeof (V) / sizeof (float));

template <class V>
[[gnu::always_inline]] inline V loadLanes (const float* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

template <class V>
[[gnu::always_inline]] inline void storeLanes (float* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

template <class V>
[[gnu::always_inline]] inline V absolute (V x) noexcept
{
    return reinterpret_cast<V> (reinterpret_cast<LanesMask<V>> (x) & 0x7fffffff);
}

// a < b ? a : b and a > b ? a : b, lane by lane (b where either is NaN):
// exactly what minps and maxps do, one instruction for four lanes.
template <class V>
[[gnu::always_inline]] inline V lanesMin (V a, V b) noexcept
{
#if defined(__SSE__)
    if constexpr (sizeof (V) == sizeof (Vec4))
        return __builtin_ia32_minps (a, b);
    else
#endif
        return a < b ? a : b;
}

template <class V>
[[gnu::always_inline]] inline V lanesMax (V a, V b) noexcept
{
#if defined(__SSE__)
    if constexpr (sizeof (V) == sizeof (Vec4))
        return __builtin_ia32_maxps (a, b);
    else
#endif
        return a > b ? a : b;
}

// |magnitude| with the sign of sign.
template <class V>
[[gnu::always_inline]] inline V withSignOf (V magnitude, V sign) noexcept
{
    using M = LanesMask<V>;
    return reinterpret_cast<V> ((reinterpret_cast<M> (magnitude) & INT32_MAX) | (reinterpret_cast<M> (sign) & INT32_MIN));
}

// The sign bits of a mask's lanes (comparison results: each lane all ones
// or all zeros) as the low bits of an int; eight lanes are folded onto four
// first, which keeps any and all.
template <class M>
[[gnu::always_inline]] inline int signBits (M m) noexcept
{
    Mask4 four;
    if constexpr (sizeof m == sizeof four)
        four = m;
    else
        four = __builtin_shufflevector (m, m, 0, 1, 2, 3) | __builtin_shufflevector (m, m, 4, 5, 6, 7);
#if defined(__SSE__)
    return __builtin_ia32_movmskps (reinterpret_cast<Vec4> (four)); // one instruction
#else
    int bits = 0;
    for (int j = 0; j < 4; ++j)
        bits |= (four[j] < 0 ? 1 : 0) << j;
    return bits;
#endif
}

// True when any lane of the mask is set.
template <class M>
[[gnu::always_inline]] inline bool anyLane (M m) noexcept
{
    return signBits (m) != 0;
}

// True when every lane of the mask is set.
template <class M>
[[gnu::always_inline]] inline bool allLanes (M m) noexcept
{
    if constexpr (sizeof m == sizeof (Mask4))
        return signBits (m) == 0xf;
    else
        return signBits (~m) == 0;
}

// The first lane of the mask that is not set (the mask has one).
template <class M>
[[gnu::always_inline]] inline int firstLaneUnset (M m) noexcept
{
    int j = 0;
    while (m[j] != 0)
        ++j;
    return j;
}

// The same for one float, whose comparisons give a bool.
inline float absolute (float x) noexcept { return std::fabs (x); }
inline float withSignOf (float magnitude, float sign) noexcept { return std::copysign (magnitude, sign); }
inline bool anyLane (bool m) noexcept { return m; }
inline bool allLanes (bool m) noexcept { return m; }
inline int firstLaneUnset (bool) noexcept { return 0; }
} // namespace bulta
