// The voice's high quality (engine/Quality.h): its decimation filters pass
// the band and reject what would fold into it, the pushed body stops
// aliasing, the sound below 5 kHz stays Normal's and the timing within a few
// samples of it, and a change of quality waits for the next note start.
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
        Vec4 x {};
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

TEST (Quality, HighKeepsAPushedBassFreeOfAliasing)
{
    // The held-note measure (README: Aliasing) at the rates a pushed bass is
    // played at, E1 to E5 and bent two octaves up to E5: the pushed sound
    // (stress saturation in) and the pushed body alone. Normal reads -50 to
    // -113 dB here.
    for (const auto& [name, params] : { std::pair { "pushed", aliasing::pushedSound() }, { "pushed body", pushedBody() } })
        for (const double rate : { 44100.0, 48000.0 })
            for (const auto& [note, bend] : { std::pair { 28, 0 }, { 40, 0 }, { 52, 0 }, { 64, 0 }, { 76, 0 }, { 52, 24 } })
            {
                aliasing::HeldNote h { params, note, bend, rate };
                h.quality = Quality::high;
                EXPECT_LT (aliasing::measure (h), -112.0)
                    << name << " " << aliasing::noteName (note) << (bend > 0 ? " bent up" : "") << " at " << rate << " Hz";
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

TEST (Quality, HighShiftsTheOutputByAFewSamplesAtMost)
{
    // HQ adds no latency that a host would have to report: its filters are
    // recursive. Their group delay shifts the output by a few samples against
    // Normal's, the same for the body, the click and the duck within two
    // samples, so that the duck still falls on the kick.
    const auto play = [] (Quality q, float decay, float click) {
        Params p = aliasing::defaultSound();
        p.decay = decay;
        p.click = click;
        Engine e = preparedEngine (48000.0f, p);
        e.setQuality (q);
        noteOn (e, 40, 100);
        noteOn (e, e.target.kicknote, 127);
        return rendered (e, 48000);
    };

    // The body: the phase of its three loudest harmonics, held, from 250 ms on
    // (after the duck): 2.5 samples of group delay in the body's decimation
    // and 4.2 in the output stage's, against Normal's 1.0.
    const auto normal = play (Quality::normal, 1.0f, 0.0f), high = play (Quality::high, 1.0f, 0.0f);
    const std::vector<float> normalBody (normal.begin() + 12000, normal.end()), highBody (high.begin() + 12000, high.end());
    const double f0 = 440.0 * std::exp2 ((40.0 - 69.0) / 12.0);
    double bodyLag = 0.0;
    for (int k = 1; k <= 3; ++k)
    {
        const auto a = harmonic (normalBody, k * f0, 48000.0), b = harmonic (highBody, k * f0, 48000.0);
        const double lag = -std::arg (b / a) * 48000.0 / (2.0 * std::numbers::pi * k * f0);
        EXPECT_GT (lag, 5.0) << "harmonic " << k;
        EXPECT_LT (lag, 6.5) << "harmonic " << k;
        bodyLag = lag;
    }

    // The click of a short note (decay 0), with the duck: the whole lag that
    // lines it up best in its first 25 ms.
    const auto normalClick = play (Quality::normal, 0.0f, 1.0f), highClick = play (Quality::high, 0.0f, 1.0f);
    double bestScore = -1.0;
    int clickLag = 0;
    for (int lag = -2; lag <= 10; ++lag)
    {
        double score = 0.0;
        for (long i = 2; i < 1200; ++i)
            score += static_cast<double> (normalClick[static_cast<std::size_t> (i)]) * highClick[static_cast<std::size_t> (i + lag)];
        if (score > bestScore)
        {
            bestScore = score;
            clickLag = lag;
        }
    }
    EXPECT_GE (clickLag, 3);
    EXPECT_LE (clickLag, 5);
    EXPECT_LT (std::abs (bodyLag - clickLag), 2.0);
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

TEST (Quality, SwitchingEveryBlockNeverClicks)
{
    // Notes retriggered every 100 ms over a pushed sound, the quality asked for
    // switched at every 64-sample block: a switch waits for a note start, which
    // comes after the old note's fade, so the output never steps further from
    // one sample to the next than it does in either quality alone.
    const auto play = [] (int mode) { // 0 Normal, 1 HQ, 2 switched every block
        Engine e = preparedEngine (48000.0f, aliasing::pushedSound());
        std::vector<float> out (48000);
        for (int block = 0; block * 64 < 48000; ++block)
        {
            if (block % 75 == 0)
                noteOn (e, 40 + (block / 75) % 5, 100);
            e.setQuality (mode == 1 || (mode == 2 && block % 2 == 1) ? Quality::high : Quality::normal);
            e.render (out.data() + block * 64, 64);
        }
        float largest = 0.0f;
        for (std::size_t i = 1; i < out.size(); ++i)
        {
            EXPECT_TRUE (std::isfinite (out[i]));
            largest = std::max (largest, std::fabs (out[i] - out[i - 1]));
        }
        return largest;
    };
    const float normal = play (0), high = play (1), switched = play (2);
    EXPECT_LE (switched, 1.05f * std::max (normal, high));
}

TEST (Quality, HighStaysFiniteAndBoundedAtTheExtremes)
{
    // Every knob at one end or the other (stress 1 throughout), the lowest and
    // highest notes, bent fully down and up by 24 semitones, from 22.05 to
    // 192 kHz.
    const auto atLimits = [] (bool high) {
        Params p;
        p.stress = 1.0f;
        p.octave = high ? 0 : -2;
        for (auto field : Engine::kSmoothed)
            if (field != &Params::stress)
                p.*field = field == &Params::output ? (high ? 6.0f : -24.0f) : (high ? 1.0f : 0.0f);
        return p;
    };
    for (const float rate : { 22050.0f, 44100.0f, 96000.0f, 192000.0f })
        for (const bool high : { false, true })
            for (const int note : { 0, 127 })
                for (const int bend : { 0, 16383 })
                {
                    Engine e = preparedEngine (rate, atLimits (high));
                    e.setQuality (Quality::high);
                    MidiSettings midi = e.midiSettings();
                    midi.bendRange = 24;
                    e.setMidiSettings (midi);
                    e.setBend (bend);
                    noteOn (e, note, 127);
                    noteOn (e, e.target.kicknote, 127);
                    const auto out = rendered (e, static_cast<int> (rate / 4.0f));
                    const bool bounded = std::all_of (out.begin(), out.end(), [] (float v) { return std::isfinite (v) && std::fabs (v) <= 1.0f; });
                    EXPECT_TRUE (bounded) << rate << " Hz, knobs " << (high ? "up" : "down") << ", note " << note << ", bend " << bend;
                    EXPECT_EQ (e.quality(), Quality::high);
                }
}
