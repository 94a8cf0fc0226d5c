#pragma once

// The processor's floating-point mode register and its bits that flush
// denormals to zero: on x86-64 MXCSR with FTZ and DAZ, on AArch64 FPCR with
// FZ (bit 24, which flushes denormal inputs and results alike). Block
// processing sets them around each block (juce::ScopedNoDenormals); the
// tests read them, the benchmarks and tools set them as block processing
// runs the voice.

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace bulta::fpmode
{
#if defined(__x86_64__) || defined(__i386__)
using Word = unsigned int;
inline constexpr Word kFlushDenormals = 0x8040u; // FTZ (bit 15) and DAZ (bit 6)
inline Word read() noexcept { return _mm_getcsr(); }
inline void write (Word w) noexcept { _mm_setcsr (w); }
#elif defined(__aarch64__)
using Word = std::uint64_t;
inline constexpr Word kFlushDenormals = Word { 1 } << 24; // FZ
inline Word read() noexcept
{
    Word w;
    asm volatile("mrs %0, fpcr"
                 : "=r"(w));
    return w;
}
inline void write (Word w) noexcept
{
    asm volatile("msr fpcr, %0"
                 :
                 : "r"(w));
}
#else
#error "No floating-point mode register is known for this processor."
#endif

// Denormals flushed while it lives, the previous mode restored after.
struct ScopedFlushDenormals
{
    const Word saved = read();
    ScopedFlushDenormals() noexcept { write (saved | kFlushDenormals); }
    ~ScopedFlushDenormals() { write (saved); }
    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;
};
} // namespace bulta::fpmode
