#pragma once

#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace bulta::test
{
inline void noteOn (Engine& e, int note, int velocity = 100)
{
    const std::uint8_t m[3] { 0x90, static_cast<std::uint8_t> (note), static_cast<std::uint8_t> (velocity) };
    e.handleMidi (m, 3);
}

inline void noteOff (Engine& e, int note)
{
    const std::uint8_t m[3] { 0x80, static_cast<std::uint8_t> (note), 0x40 };
    e.handleMidi (m, 3);
}

inline void ticks (Engine& e, int n)
{
    for (int i = 0; i < n; ++i)
        e.tick();
}

// A voice prepared at a rate, with the given parameter values in force.
inline Engine preparedEngine (float rate = 48000.0f, Engine::Params params = {})
{
    Engine e;
    e.target = params;
    e.prepare (rate);
    return e;
}
} // namespace bulta::test
