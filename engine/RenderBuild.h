#pragma once

// The builds of the voice's render loop: the portable one, for any processor,
// and on x86-64 (GCC or Clang) one for processors with AVX2 and FMA, which a
// voice runs where the processor has both (Engine::prepare()).
#if defined(__x86_64__) && defined(__GNUC__)
#define BULTA_WIDE_RENDER 1
#else
#define BULTA_WIDE_RENDER 0
#endif

namespace bulta
{
// True when this processor can run the AVX2 and FMA build.
inline bool processorRunsWideRender() noexcept
{
#if BULTA_WIDE_RENDER
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

// A build's name, as the benchmarks and the host test report it.
inline const char* renderBuildName (bool wide) noexcept
{
    return wide ? "AVX2/FMA" : "portable";
}
} // namespace bulta
