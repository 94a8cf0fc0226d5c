#pragma once

// How much of a held note's sound is aliasing: energy that lies between the
// harmonics of the note, where a band-limited voice has none.
//
// A note is held through the voice alone (no JUCE) and left to settle for a
// quarter of a second, so that the attack and the parameter smoothing are
// over; the next 65,536 samples are windowed (Kaiser, beta 24) and
// transformed (double precision). The figure is the energy of the bins
// between 20 Hz and 20 kHz (and below Nyquist) that lie more than 14 bins
// from every harmonic k f0 (k = 0, 1, 2, ...; f0 the sounding frequency, bend
// and octave included), relative to the energy of the whole spectrum, in dB.
// The window's side lobes lie near -200 dB, so a band-limited tone reads far
// below any figure of the voice (referenceDb()).
//
// Shared by the aliasing tool (tests/tools/Aliasing.cpp) and the aliasing
// test (tests/engine/AliasingTest.cpp).

#include "engine/Params.h"
#include "engine/Quality.h"

#include <string>
#include <vector>

namespace bulta::aliasing
{
inline constexpr int kLength = 65536;          // samples transformed
inline constexpr double kSettleSeconds = 0.25; // skipped after the note starts
inline constexpr double kKaiserBeta = 24.0;
inline constexpr int kGuardBins = 14;                       // bins on each side of a harmonic left out
inline constexpr double kLowest = 20.0, kHighest = 20000.0; // Hz, the band measured

// What one measurement plays: the parameter values, the note held and how far
// it is bent, and the rate. Whatever a later measurement varies (the voice's
// quality, say) joins here.
struct HeldNote
{
    Params params;
    int note = 40;         // MIDI note number
    int bendSemitones = 0; // 0 .. 24: the bend range, with the bend fully up
    double sampleRate = 48000.0;
    int velocity = 127;
    Quality quality = Quality::normal;
};

// The two sounds measured, both with the longest decay (decay 1, tight 0) and
// neither click nor snap, so that only the body sounds. Default: the voice's
// default values otherwise, at octave 0. Pushed: stress, fläsk, wave and
// cutoff all at 1, octave 0: the shaper driven hardest, the triangle, the
// tone filter open and the stress saturation in.
Params defaultSound();
Params pushedSound();

// The frequency the note sounds at, in Hz: octave and bend included.
double soundingFrequency (const HeldNote&);
// The note's name, "E2" for 40.
std::string noteName (int note);

// kLength samples of the held note, once it has settled.
std::vector<float> renderHeld (const HeldNote&);

// The share of the band's bins that the measure counts for a tone at f0 Hz,
// rate Hz (0 .. 1): where harmonics lie fewer than 2 x 14 bins apart (E1 at
// 96 kHz), next to none, and the figure says little.
double countedShare (double f0, double rate);

// The measure of samples (kLength of them) of a tone at f0 Hz, rate Hz, in
// dB; -infinity when no bin lies far enough from the harmonics.
double aliasingDb (const std::vector<double>& samples, double f0, double rate);

// The held note rendered and measured.
double measure (const HeldNote&);

// A band-limited tone as the note would be without aliasing: every harmonic of
// f0 below Nyquist with amplitude 1/k, decaying as the note decays, computed
// in double; asFloat rounds each sample to float, as the voice's output is.
std::vector<double> referenceTone (const HeldNote&, bool asFloat);
// referenceTone() through the same measure: the floor of the method (double),
// or of a float output (asFloat).
double referenceDb (const HeldNote&, bool asFloat);
} // namespace bulta::aliasing
