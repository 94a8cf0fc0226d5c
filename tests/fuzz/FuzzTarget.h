// The two entry points libFuzzer calls in a fuzz target. FuzzInitialise.cpp
// defines the first for every target; each target defines the second.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
