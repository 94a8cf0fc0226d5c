// BULTA_RENDER_BUILD=portable in the environment runs every voice of these
// tests on the portable build of the render loop, as a processor without
// AVX2 and FMA would; ctest runs the engine tests once in each build.
#include "engine/Engine.h"

#include <cstdlib>
#include <cstring>

namespace
{
[[maybe_unused]] const bool portableOnly = [] {
    const char* build = std::getenv ("BULTA_RENDER_BUILD");
    if (build != nullptr && std::strcmp (build, "portable") == 0)
        bulta::Engine::wideRenderAllowed = false;
    return ! bulta::Engine::wideRenderAllowed;
}();
} // namespace
