// Replaces global operator new and delete for the executable that includes
// this header (in exactly one of its sources) and counts the allocations made
// on a thread while that thread's `counting` is set: the real-time tests'
// check that the audio thread allocates nothing.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace bulta::test
{
inline thread_local bool counting = false;
inline std::atomic<int> allocations { 0 };

namespace detail
{
    inline void* allocate (std::size_t size)
    {
        if (counting)
            allocations.fetch_add (1, std::memory_order_relaxed);
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    inline void* allocateAligned (std::size_t size, std::align_val_t align)
    {
        if (counting)
            allocations.fetch_add (1, std::memory_order_relaxed);
        const auto a = static_cast<std::size_t> (align);
        if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
            return p;
        throw std::bad_alloc();
    }
} // namespace detail
} // namespace bulta::test

void* operator new (std::size_t size) { return bulta::test::detail::allocate (size); }
void* operator new[] (std::size_t size) { return bulta::test::detail::allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return bulta::test::detail::allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return bulta::test::detail::allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a) { return bulta::test::detail::allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return bulta::test::detail::allocateAligned (size, a); }
#if ! defined(__cpp_sized_deallocation)
// <new> declares the sized forms only when the compiler's sized deallocation
// is on (clang leaves it off by default).
void operator delete (void* p, std::size_t) noexcept;
void operator delete[] (void* p, std::size_t) noexcept;
void operator delete (void* p, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept;
#endif

void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
