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

inline Vec4 splat (float x) noexcept { return Vec4 { x, x, x, x }; }

inline Vec4 select (Mask4 m, Vec4 a, Vec4 b) noexcept { return m ? a : b; }

inline Vec4 absolute (Vec4 x) noexcept
{
    return reinterpret_cast<Vec4> (reinterpret_cast<Mask4> (x) & Mask4 { 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff });
}

// |magnitude| with the sign of sign.
inline Vec4 withSignOf (Vec4 magnitude, Vec4 sign) noexcept
{
    const Mask4 signBit { INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN };
    return reinterpret_cast<Vec4> ((reinterpret_cast<Mask4> (magnitude) & ~signBit) | (reinterpret_cast<Mask4> (sign) & signBit));
}
} // namespace bulta
