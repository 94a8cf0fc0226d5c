// Measures how much of a held note is aliasing (tests/support/Aliasing.h) for
// both sounds, a row of notes and three rates, and prints the table as
// Markdown, with a band-limited tone through the same measure as the floor.
// The voice alone: no JUCE, no plug-in; it takes a few seconds.
//
//   bulta_aliasing [--portable]
//
// --portable runs the portable build of the render loop on a processor that
// has AVX2 (their rounding differs; the figures should not, beyond a few
// tenths of a dB).
#include "../support/Aliasing.h"

#include "engine/Engine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace bulta::aliasing;

namespace
{
constexpr double kRates[] { 44100.0, 48000.0, 96000.0 };

struct Sound
{
    const char* name;
    bulta::Params params;
};

// A row: the note held and how far it is bent up.
struct Row
{
    int note, bendSemitones;
};
// E1 .. E5, and E1 .. E3 bent two octaves up (sounding E3 .. E5).
constexpr Row kRows[] { { 28, 0 }, { 40, 0 }, { 52, 0 }, { 64, 0 }, { 76, 0 }, { 28, 24 }, { 40, 24 }, { 52, 24 } };

// Below this share of the band's bins counted a figure is shown in brackets.
constexpr double kFewBins = 0.05;

std::string figure (double db, const HeldNote& h)
{
    if (std::isnan (db))
        return "silent";
    if (std::isinf (db))
        return "none";
    const bool few = countedShare (soundingFrequency (h), h.sampleRate) < kFewBins;
    char text[32];
    std::snprintf (text, sizeof text, few ? "(%.1f)" : "%.1f", db);
    return text;
}

void printHeader()
{
    std::printf ("| Sound | Note | Bend | f0 (Hz) |");
    for (const double rate : kRates)
        std::printf (" %g kHz |", rate / 1000.0);
    std::printf ("\n|---|---|---|---:|");
    for ([[maybe_unused]] const double rate : kRates)
        std::printf ("---:|");
    std::printf ("\n");
}

void printRowStart (const char* sound, const HeldNote& h)
{
    char bend[16] = "-";
    if (h.bendSemitones > 0)
        std::snprintf (bend, sizeof bend, "+%d", h.bendSemitones);
    std::printf ("| %s | %s | %s | %.1f |", sound, noteName (h.note).c_str(), bend, soundingFrequency (h));
}
} // namespace

int main (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--portable") == 0)
        {
            bulta::Engine::wideRenderAllowed = false;
            continue;
        }
        std::fprintf (stderr, "usage: bulta_aliasing [--portable]\n");
        return 2;
    }

    bulta::Params pushedBody = pushedSound();
    pushedBody.stress = 0.0f;
    const Sound sounds[] { { "default", defaultSound() }, { "pushed", pushedSound() }, { "pushed body", pushedBody } };

    std::printf ("Aliasing of a held note, in dB of the whole spectrum: the energy more than %d bins from every\n"
                 "harmonic, %g Hz .. %g kHz; %d samples from %g s after the note start, Kaiser window (beta %g).\n"
                 "Both sounds at octave 0, decay 1, tight 0, click 0, snap 0, velocity 127; pushed: stress,\n"
                 "fläsk, wave and cutoff at 1; pushed body: the same with stress 0 (no stress saturation).\n"
                 "Bend +24: the bend range 24 semitones, the bend fully up. HQ: the high-quality body.\n\n",
                 kGuardBins, kLowest, kHighest / 1000.0, kLength, kSettleSeconds, kKaiserBeta);
    printHeader();
    for (const auto quality : { bulta::Quality::normal, bulta::Quality::high })
        for (const auto& sound : sounds)
            for (const auto& row : kRows)
            {
                HeldNote h { sound.params, row.note, row.bendSemitones };
                h.quality = quality;
                const std::string name = std::string (sound.name) + (quality == bulta::Quality::high ? ", HQ" : "");
                printRowStart (name.c_str(), h);
                for (const double rate : kRates)
                {
                    h.sampleRate = rate;
                    std::printf (" %s |", figure (measure (h), h).c_str());
                }
                std::printf ("\n");
                std::fflush (stdout);
            }

    // The floor: a band-limited tone at E2 (octave 0) with the note's decay,
    // computed in double, and the same rounded to float as the voice's output.
    for (const bool asFloat : { false, true })
    {
        HeldNote h { defaultSound(), 40, 0 };
        printRowStart (asFloat ? "band-limited (float)" : "band-limited (double)", h);
        for (const double rate : kRates)
        {
            h.sampleRate = rate;
            std::printf (" %s |", figure (referenceDb (h, asFloat), h).c_str());
        }
        std::printf ("\n");
    }
    std::printf ("\nIn brackets: the harmonics lie barely %d bins apart, so fewer than %g %% of the band's bins\n"
                 "lie more than %d bins from every harmonic and the figure rests on next to nothing.\n",
                 2 * kGuardBins, 100.0 * kFewBins, kGuardBins);
    return 0;
}
