// Aliasing of a held note (tests/support/Aliasing.h): the measure itself
// counts what it should, its floor lies far below the voice's figures, and
// the voice stays at the figures measured when its anti-aliasing was last
// changed (README: Aliasing; bulta_aliasing prints the whole table).
#include "../support/Aliasing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

using namespace bulta::aliasing;

namespace
{
// A tone of f0 Hz (every harmonic below Nyquist, amplitude 1/k) and one stray
// sine at stray Hz whose energy is levelDb of the whole; kLength samples.
std::vector<double> toneWithStray (double f0, double rate, double stray, double levelDb)
{
    double harmonicsPower = 0.0;
    for (int k = 1; k * f0 < 0.5 * rate; ++k)
        harmonicsPower += 0.5 / (k * k);
    // a^2/2 = r (P + a^2/2), r the stray's share of the whole.
    const double share = std::pow (10.0, levelDb / 10.0);
    const double strayAmplitude = std::sqrt (2.0 * share * harmonicsPower / (1.0 - share));

    std::vector<double> x (static_cast<size_t> (kLength));
    const auto sine = [rate] (double f, int n) {
        const double cycles = f / rate * n;
        return std::sin (2.0 * std::numbers::pi * (cycles - std::floor (cycles)));
    };
    for (int n = 0; n < kLength; ++n)
    {
        double v = strayAmplitude * sine (stray, n);
        for (int k = 1; k * f0 < 0.5 * rate; ++k)
            v += sine (k * f0, n) / k;
        x[static_cast<size_t> (n)] = v;
    }
    return x;
}
} // namespace

TEST (Aliasing, CountsWhatLiesBetweenTheHarmonicsWithinTheBand)
{
    constexpr double kF0 = 1000.0, kRate = 48000.0;
    constexpr double kBin = kRate / kLength;
    // counted: the stray's level should read; otherwise only the floor.
    struct Case
    {
        const char* what;
        double stray, levelDb;
        bool counted;
    } const cases[] {
        { "midway between harmonics 3 and 4", 3500.0, -100.0, true },
        { "midway, loud", 3500.0, -40.0, true },
        { "midway, just above the floor", 3500.0, -150.0, true },
        { "24 bins above harmonic 3", 3000.0 + 24.0 * kBin, -80.0, true },
        { "5 bins above harmonic 3: left out with it", 3000.0 + 5.0 * kBin, -80.0, false },
        { "5 bins below harmonic 20", 20000.0 - 5.0 * kBin, -80.0, false },
        { "below 20 Hz", 12.0, -80.0, false },
        { "above 20 kHz", 20600.0, -80.0, false },
        { "near Nyquist", 23900.0, -80.0, false },
    };
    for (const auto& c : cases)
    {
        const double db = aliasingDb (toneWithStray (kF0, kRate, c.stray, c.levelDb), kF0, kRate);
        if (c.counted)
            EXPECT_NEAR (db, c.levelDb, 0.1) << c.what;
        else
            EXPECT_LT (db, -170.0) << c.what;
    }
}

TEST (Aliasing, TheMeasureFloorIsFarBelowTheFigures)
{
    // A band-limited tone at E2 (octave 0, 82.4 Hz) with the note's decay: in
    // double it reads near -190 dB (the window's side lobes), rounded to float
    // near -154 dB, both far below the lowest figure the voice is held to
    // (-129 dB) and the -120 dB that would still tell aliasing from rounding.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const HeldNote h { defaultSound(), 40, 0, rate };
        EXPECT_LT (referenceDb (h, false), -180.0) << rate << " Hz, double";
        EXPECT_LT (referenceDb (h, true), -145.0) << rate << " Hz, float";
    }
}

TEST (Aliasing, NormalStaysWhereItIs)
{
    // The figures measured when the anti-aliasing was last changed, in the
    // AVX2 and the portable build alike (they differ by rounding only; the
    // 64-bit ARM build plays the portable build's samples). The default sound
    // is held at E4: its figures are the voice's own float rounding rather
    // than aliasing, and at E1 and E2 the two builds' rounding reads up to
    // 2.6 dB apart.
    struct Case
    {
        const char* sound;
        int note, bendSemitones;
        double rate, db;
    } const cases[] {
        { "default", 64, 0, 48000.0, -129.3 },
        { "pushed", 40, 0, 48000.0, -94.6 },
        { "pushed", 52, 0, 48000.0, -79.3 },
        { "pushed", 76, 0, 48000.0, -61.3 },
        { "pushed", 52, 0, 44100.0, -75.5 },
        { "pushed", 40, 24, 96000.0, -87.3 },
    };
    for (const auto& c : cases)
    {
        const bool pushed = std::string_view (c.sound) == "pushed";
        const HeldNote h { pushed ? pushedSound() : defaultSound(), c.note, c.bendSemitones, c.rate };
        EXPECT_NEAR (measure (h), c.db, 1.5) << c.sound << " " << noteName (c.note) << (c.bendSemitones > 0 ? " bent up" : "")
                                             << " at " << c.rate << " Hz";
    }
}
