// The voice's high quality (engine/Quality.h): its decimation filters pass
// the band and reject what would fold into it, the pushed body stops
// aliasing, the sound below 5 kHz and the timing stay Normal's, and a change
// of quality waits for the next note start.
#include "../support/Aliasing.h"
#include "EngineFixture.h"

#include "engine/HalfBand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using namespace bulta;
using namespace bulta::test;

namespace
{
// The level in dB of the half-band pair's output for a sine of f (a share of
// the output rate) fed at four times the rate into both waves, once the
// filters have settled: the gain in the pass band, or what folds back into
// the band from above it.
double halfBandLevelDb (double f)
{
    HalfBand h;
    h.prepare();
    constexpr int kSettle = 4000, kMeasured = 16000;
    const double step = 2.0 * std::numbers::pi * f / 4.0; // per sub-sample
    double sum = 0.0;
    for (int n = 0; n < kSettle + kMeasured; ++n)
    {
        Vec4 x;
        for (int j = 0; j < 4; ++j)
            x[j] = static_cast<float> (std::sin (step * (4.0 * n + j)));
        float mixed, shaped;
        h.run (x, x, mixed, shaped);
        EXPECT_EQ (mixed, shaped); // the two waves take the same filters
        if (n >= kSettle)
            sum += static_cast<double> (mixed) * mixed;
    }
    return 10.0 * std::log10 (2.0 * sum / kMeasured + 1e-30);
}

// The component of samples x (at rate) at f Hz, by a Hann-windowed
// projection: at a harmonic of a held note the neighbouring harmonics lie
// over a hundred bins away, where the window's leakage is below -140 dB.
std::complex<double> harmonic (const std::vector<float>& x, double f, double rate)
{
    std::complex<double> sum;
    const double w = 2.0 * std::numbers::pi * f / rate;
    const auto n = static_cast<double> (x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const auto at = static_cast<double> (i);
        const double hann = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * at / n);
        sum += hann * static_cast<double> (x[i]) * std::polar (1.0, -w * at);
    }
    return sum;
}

// The amplitudes of the harmonics k f0 up to upTo Hz.
std::vector<double> harmonicAmplitudes (const std::vector<float>& x, double f0, double rate, double upTo)
{
    std::vector<double> out;
    for (int k = 1; k * f0 <= upTo; ++k)
        out.push_back (std::abs (harmonic (x, k * f0, rate)));
    return out;
}

// A body pushed hard short of the stress saturation: fläsk, wave and cutoff
// at 1, stress 0.
Params pushedBody()
{
    Params p = aliasing::pushedSound();
    p.stress = 0.0f;
    return p;
}

std::vector<float> rendered (Engine& e, int n)
{
    std::vector<float> out (static_cast<std::size_t> (n));
    for (int at = 0; at < n; at += 256)
        e.render (out.data() + at, std::min (256, n - at));
    return out;
}
} // namespace

TEST (HalfBand, PassesTheBandAndRejectsWhatWouldFoldIntoIt)
{
    // Shares of the output rate: 20 kHz is 0.4535 of 44.1 kHz; what lies
    // between 0.5465 and 1 would fold onto 0 .. 20 kHz after stage 2, and
    // from 1.5465 up to 2 onto it after stage 1.
    struct Case
    {
        double f;
        bool passes;
    } const cases[] {
        { 0.001, true },
        { 0.05, true },
        { 0.2, true },
        { 0.4535, true },
        { 0.5465, false },
        { 0.6, false },
        { 0.8, false },
        { 1.0, false },
        { 1.3, false },
        { 1.5465, false },
        { 1.8, false },
    };
    for (const auto& c : cases)
    {
        const double db = halfBandLevelDb (c.f);
        if (c.passes)
            EXPECT_NEAR (db, 0.0, 0.01) << c.f << " of the rate";
        else
            EXPECT_LT (db, -99.0) << c.f << " of the rate";
    }
}

TEST (HalfBand, DesignMatchesItsStatedRejection)
{
    // The design's stop band, from the coefficients alone: the response of
    // (A0(z^2) + z^-1 A1(z^2)) / 2 across the stop band of each stage.
    const auto worstStopDb = [] (const auto& c, double transition) {
        double worst = -400.0;
        for (double f = 0.25 + transition / 2.0; f <= 0.5; f += 0.0005)
        {
            const auto z2 = std::polar (1.0, -4.0 * std::numbers::pi * f);
            std::complex<double> a0 = 1.0, a1 = 1.0;
            for (std::size_t i = 0; i < c.size(); ++i)
                (i % 2 == 0 ? a0 : a1) *= (c[i] + z2) / (1.0 + c[i] * z2);
            const auto h = 0.5 * (a0 + std::polar (1.0, -2.0 * std::numbers::pi * f) * a1);
            worst = std::max (worst, 20.0 * std::log10 (std::abs (h)));
        }
        return worst;
    };
    EXPECT_LT (worstStopDb (HalfBand::design<HalfBand::kStage1> (HalfBand::kStage1Transition), HalfBand::kStage1Transition), -100.0);
    EXPECT_LT (worstStopDb (HalfBand::design<HalfBand::kStage2> (HalfBand::kStage2Transition), HalfBand::kStage2Transition), -103.0);
}

TEST (Quality, HighKeepsThePushedBodyFreeOfAliasing)
{
    // The held-note measure (README: Aliasing) at the rates a pushed bass is
    // played at, E1 to E5 and bent two octaves up to E5. Normal reads -58 to
    // -113 dB here.
    for (const double rate : { 44100.0, 48000.0 })
        for (const auto& [note, bend] : { std::pair { 28, 0 }, { 40, 0 }, { 52, 0 }, { 64, 0 }, { 76, 0 }, { 52, 24 } })
        {
            aliasing::HeldNote h { pushedBody(), note, bend, rate };
            h.quality = Quality::high;
            EXPECT_LT (aliasing::measure (h), -115.0) << aliasing::noteName (note) << (bend > 0 ? " bent up" : "") << " at " << rate << " Hz";
        }
}

TEST (Quality, HighSoundsAsNormalBelow5kHz)
{
    // The harmonics of a held E2 up to 5 kHz, both qualities: within 0.2 dB
    // wherever they are within 80 dB of the loudest.
    for (const auto& [name, params] : { std::pair { "default", aliasing::defaultSound() }, { "pushed body", pushedBody() } })
        for (const double rate : { 44100.0, 48000.0 })
        {
            aliasing::HeldNote h { params, 40, 0, rate };
            const auto normal = aliasing::renderHeld (h);
            h.quality = Quality::high;
            const auto high = aliasing::renderHeld (h);
            const double f0 = aliasing::soundingFrequency (h);
            const auto a = harmonicAmplitudes (normal, f0, rate, 5000.0);
            const auto b = harmonicAmplitudes (high, f0, rate, 5000.0);
            const double loudest = *std::max_element (a.begin(), a.end());
            for (std::size_t k = 0; k < a.size(); ++k)
                if (a[k] > loudest * 1e-4)
                {
                    EXPECT_NEAR (20.0 * std::log10 (b[k] / a[k]), 0.0, 0.2) << name << " at " << rate << " Hz, harmonic " << k + 1;
                }
        }
}

TEST (Quality, HighAddsNoLatency)
{
    // A note and a kick played at the same sample in both qualities: the click
    // and the duck begin on the same sample (they do not pass the decimation),
    // and the body lags Normal's by less than two samples (31 us at 48 kHz).
    const auto play = [] (Quality q) {
        Params held = aliasing::defaultSound();
        held.click = 1.0f;
        Engine e = preparedEngine (48000.0f, held);
        e.setQuality (q);
        noteOn (e, 40, 100);
        noteOn (e, e.target.kicknote, 127);
        return rendered (e, 48000);
    };
    const auto normal = play (Quality::normal), high = play (Quality::high);
    const auto firstSound = [] (const std::vector<float>& x) {
        return std::find_if (x.begin(), x.end(), [] (float v) { return std::fabs (v) > 0.0f; }) - x.begin();
    };
    EXPECT_EQ (firstSound (high), firstSound (normal));

    // The body's lag behind Normal's, from the phase of its three loudest
    // harmonics from 250 ms on (the held note, after the duck): the half-band filters' group delay at low
    // frequencies (2.5 samples) against the anti-alias pairs' (1.0).
    const std::vector<float> normalBody (normal.begin() + 12000, normal.end()), highBody (high.begin() + 12000, high.end());
    const double f0 = 440.0 * std::exp2 ((40.0 - 69.0) / 12.0);
    for (int k = 1; k <= 3; ++k)
    {
        const auto a = harmonic (normalBody, k * f0, 48000.0), b = harmonic (highBody, k * f0, 48000.0);
        const double lag = -std::arg (b / a) * 48000.0 / (2.0 * std::numbers::pi * k * f0);
        EXPECT_GT (lag, 1.0) << "harmonic " << k;
        EXPECT_LT (lag, 2.0) << "harmonic " << k;
    }
}

TEST (Quality, AChangeWaitsForTheNextNoteStart)
{
    Engine e = preparedEngine (48000.0f);
    // Silent: at once.
    e.setQuality (Quality::high);
    EXPECT_EQ (e.quality(), Quality::high);
    e.setQuality (Quality::normal);
    EXPECT_EQ (e.quality(), Quality::normal);

    // Sounding: the note keeps its quality, the next note takes the new one.
    noteOn (e, 40, 100);
    rendered (e, 480);
    e.setQuality (Quality::high);
    rendered (e, 480);
    EXPECT_EQ (e.quality(), Quality::normal);
    noteOn (e, 43, 100); // legato: a glide, no note start
    rendered (e, 480);
    EXPECT_EQ (e.quality(), Quality::normal);
    noteOff (e, 43);
    noteOff (e, 40);
    noteOn (e, 45, 100); // starts after the release's fade
    rendered (e, 480);
    EXPECT_EQ (e.quality(), Quality::high);

    // A reset (a fault, or prepare) silences the voice: the quality asked for
    // applies.
    e.setQuality (Quality::normal);
    e.prepare (44100.0f);
    EXPECT_EQ (e.quality(), Quality::normal);
}
