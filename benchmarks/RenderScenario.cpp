// Renders one of the benchmarks' scenarios through the voice alone, with the
// fast maths (or the exact ones), and writes the samples as raw 32-bit floats (little-endian):
// a fixed input for comparing builds sample by sample (an arm64 build under
// emulation against the x86-64 portable build) and for counting the
// instructions per sample under an emulator or callgrind, where a timed
// benchmark would not tell.
//
//   bulta_render_scenario held|busy SECONDS [OUT.f32] [--portable] [--exact] [--hq]
//
// held: program 0 with a new note every half second (the HeldNote case);
// busy: the busy part (BusyArrangement). 512 samples per call, as block
// processing drives the voice. --portable runs the portable build of the
// render loop on a processor that has AVX2; --exact renders with the exact
// maths (the reference the voice is held to); --hq with the high-quality
// body. Without OUT nothing is written.
#include "BenchSupport.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using bulta::Engine;
using namespace bulta::bench;

namespace
{
constexpr int kBlock = 512;
bulta::Quality quality = bulta::Quality::normal;

int usage()
{
    std::fprintf (stderr, "usage: bulta_render_scenario held|busy SECONDS [OUT.f32] [--portable] [--exact] [--hq]\n");
    return 2;
}

template <class Maths>
void renderHeld (Engine& e, std::vector<float>& out)
{
    e.target = Engine::Params {};
    e.prepare (static_cast<float> (kRate));
    e.setQuality (quality);
    for (size_t from = 0; from < out.size(); from += kBlock)
    {
        const long at = static_cast<long> (from);
        if (at % 24000 < kBlock)
            strike (e, noteOfStrike (at / 24000 - 1), noteOfStrike (at / 24000));
        e.render<Maths> (out.data() + from, static_cast<int> (std::min<size_t> (kBlock, out.size() - from)));
    }
}

template <class Maths>
void renderBusy (Engine& e, std::vector<float>& out)
{
    e.target = BusyArrangement::params();
    e.prepare (static_cast<float> (kRate));
    e.setQuality (quality);
    for (size_t from = 0; from < out.size(); from += kBlock)
        BusyArrangement::play<Maths> (e, out.data() + from, static_cast<long> (from),
                                      static_cast<int> (std::min<size_t> (kBlock, out.size() - from)));
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::string> args;
    bool exact = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--portable") == 0)
            Engine::wideRenderAllowed = false;
        else if (std::strcmp (argv[i], "--exact") == 0)
            exact = true;
        else if (std::strcmp (argv[i], "--hq") == 0)
            quality = bulta::Quality::high;
        else
            args.emplace_back (argv[i]);
    }
    if (args.size() < 2 || args.size() > 3 || (args[0] != "held" && args[0] != "busy"))
        return usage();
    const double seconds = std::atof (args[1].c_str());
    if (! (seconds > 0.0 && seconds <= 600.0))
        return usage();

    const FlushDenormals ftz;
    std::vector<float> out (static_cast<size_t> (seconds * kRate));
    Engine e;
    const bool held = args[0] == "held";
    if (exact)
        held ? renderHeld<bulta::ExactMaths> (e, out) : renderBusy<bulta::ExactMaths> (e, out);
    else
        held ? renderHeld<bulta::FastMaths> (e, out) : renderBusy<bulta::FastMaths> (e, out);

    if (args.size() == 3)
    {
        std::FILE* f = std::fopen (args[2].c_str(), "wb");
        if (f == nullptr)
        {
            std::perror (args[2].c_str());
            return 1;
        }
        // Raw floats in the machine's order: both x86-64 and AArch64 Linux are little-endian.
        const bool written = std::fwrite (out.data(), sizeof (float), out.size(), f) == out.size();
        if (std::fclose (f) != 0 || ! written)
        {
            std::perror (args[2].c_str());
            return 1;
        }
    }
    return 0;
}
