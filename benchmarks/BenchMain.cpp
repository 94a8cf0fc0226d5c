// Benchmark entry: JUCE is initialised around the run, as the processor's
// parameter state needs it. --portable runs every case with the portable
// build of the render loop, as on a processor without AVX2 and FMA.
#include "engine/Engine.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstring>

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--portable") == 0)
            bulta::Engine::wideRenderAllowed = false;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    // The build a prepared voice runs here, as every case's voice does.
    const bool wide = bulta::Engine().wideRender;
    benchmark::AddCustomContext ("render_build", bulta::renderBuildName (wide));
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
