#include "Aliasing.h"

#include "engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <numbers>

namespace bulta::aliasing
{
namespace
{
    using Complex = std::complex<double>;
    constexpr auto kSize = static_cast<std::size_t> (kLength);
    static_assert ((kLength & (kLength - 1)) == 0, "the transform is radix 2");

    // The modified Bessel function of the first kind, order 0, by its series;
    // the terms fall fast once k passes x / 2 (below 1e-17 of the sum by
    // k = 60 for x = 24).
    double besselI0 (double x)
    {
        const double q = x * x / 4.0;
        double term = 1.0, sum = 1.0;
        for (int k = 1; k < 200 && term > 1.0e-18 * sum; ++k)
        {
            term *= q / (static_cast<double> (k) * static_cast<double> (k));
            sum += term;
        }
        return sum;
    }

    // The Kaiser window over kLength samples (symmetric), made once.
    const std::vector<double>& kaiserWindow()
    {
        static const std::vector<double> window = [] {
            std::vector<double> w (kSize);
            const double last = static_cast<double> (kLength - 1);
            const double norm = besselI0 (kKaiserBeta);
            for (std::size_t n = 0; n < kSize; ++n)
            {
                const double r = 2.0 * static_cast<double> (n) / last - 1.0;
                w[n] = besselI0 (kKaiserBeta * std::sqrt (std::max (0.0, 1.0 - r * r))) / norm;
            }
            return w;
        }();
        return window;
    }

    // e^(-2 pi i j / kLength) for j below kLength / 2, each from cos and sin
    // directly (no recurrence to drift), made once.
    const std::vector<Complex>& twiddles()
    {
        static const std::vector<Complex> table = [] {
            std::vector<Complex> t (kSize / 2);
            for (std::size_t j = 0; j < t.size(); ++j)
            {
                const double angle = -2.0 * std::numbers::pi * static_cast<double> (j) / static_cast<double> (kLength);
                t[j] = { std::cos (angle), std::sin (angle) };
            }
            return t;
        }();
        return table;
    }

    // In-place radix-2 decimation-in-time transform of kLength values.
    void transform (std::vector<Complex>& a)
    {
        const std::size_t n = a.size();
        for (std::size_t i = 1, j = 0; i < n; ++i)
        {
            std::size_t bit = n >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j |= bit;
            if (i < j)
                std::swap (a[i], a[j]);
        }
        const auto& w = twiddles();
        for (std::size_t len = 2; len <= n; len <<= 1)
        {
            const std::size_t half = len / 2, stride = n / len;
            for (std::size_t start = 0; start < n; start += len)
                for (std::size_t k = 0; k < half; ++k)
                {
                    const Complex u = a[start + k];
                    const Complex v = a[start + k + half] * w[k * stride];
                    a[start + k] = u + v;
                    a[start + k + half] = u - v;
                }
        }
    }

    // Whether a bin at f Hz lies more than kGuardBins from every harmonic of
    // f0 (DC included).
    bool isBetweenHarmonics (double f, double f0, double binHz)
    {
        const double nearest = std::round (f / f0) * f0;
        return std::abs (f - nearest) > kGuardBins * binHz;
    }

    // Time in seconds for the note's amplitude to fall by 60 dB while held,
    // as the voice works it out from its parameters.
    double heldDecaySeconds (const Params& p)
    {
        const auto m = Engine::macrosOf (p);
        return static_cast<double> (Engine::decaySeconds (m.decayE, 1.0f - 0.45f * m.tight));
    }
} // namespace

Params defaultSound()
{
    Params p;
    p.octave = 0;
    p.decay = 1.0f;
    p.tight = 0.0f;
    p.click = 0.0f;
    p.snap = 0.0f;
    return p;
}

Params pushedSound()
{
    Params p = defaultSound();
    p.stress = 1.0f;
    p.flask = 1.0f;
    p.wave = 1.0f;
    p.cutoff = 1.0f;
    return p;
}

double soundingFrequency (const HeldNote& h)
{
    const double note = 12.0 * h.params.octave + h.note + h.bendSemitones;
    return 440.0 * std::exp2 ((note - 69.0) / 12.0);
}

std::string noteName (int note)
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names[note % 12] + std::to_string (note / 12 - 1);
}

std::vector<float> renderHeld (const HeldNote& h)
{
    Engine e;
    e.target = h.params;
    e.prepare (static_cast<float> (h.sampleRate));
    e.setQuality (h.quality);
    MidiSettings midi = e.midiSettings();
    midi.bendRange = h.bendSemitones;
    e.setMidiSettings (midi);
    if (h.bendSemitones > 0)
        e.setBend (16383); // fully up: the whole range
    e.noteOn (h.note, h.velocity);

    // In blocks, as a host drives the voice.
    constexpr int kBlock = 512;
    std::vector<float> skipped (static_cast<std::size_t> (kBlock));
    for (long left = std::lround (kSettleSeconds * h.sampleRate); left > 0; left -= kBlock)
        e.render (skipped.data(), static_cast<int> (std::min<long> (left, kBlock)));
    std::vector<float> out (kSize);
    for (int at = 0; at < kLength; at += kBlock)
        e.render (out.data() + at, std::min (kBlock, kLength - at));
    return out;
}

double countedShare (double f0, double rate)
{
    int band = 0, counted = 0;
    const double binHz = rate / static_cast<double> (kLength);
    for (int k = 1; k < kLength / 2; ++k)
        if (const double f = k * binHz; f >= kLowest && f <= kHighest)
        {
            ++band;
            counted += isBetweenHarmonics (f, f0, binHz) ? 1 : 0;
        }
    return band > 0 ? static_cast<double> (counted) / band : 0.0;
}

double aliasingDb (const std::vector<double>& samples, double f0, double rate)
{
    const auto& w = kaiserWindow();
    std::vector<Complex> spectrum (kSize);
    for (std::size_t n = 0; n < kSize && n < samples.size(); ++n)
        spectrum[n] = samples[n] * w[n];
    transform (spectrum);

    // The whole energy: every bin, negative frequencies included. The band
    // counts each bin twice for its mirror image.
    double total = 0.0, between = 0.0;
    for (const auto& x : spectrum)
        total += std::norm (x);
    const double binHz = rate / static_cast<double> (kLength);
    for (std::size_t k = 1; k < kSize / 2; ++k)
    {
        const double f = static_cast<double> (k) * binHz;
        if (f < kLowest || f > kHighest)
            continue;
        if (isBetweenHarmonics (f, f0, binHz))
            between += 2.0 * std::norm (spectrum[k]);
    }
    if (! (total > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    return between > 0.0 ? 10.0 * std::log10 (between / total) : -std::numeric_limits<double>::infinity();
}

double measure (const HeldNote& h)
{
    const auto rendered = renderHeld (h);
    return aliasingDb (std::vector<double> (rendered.begin(), rendered.end()), soundingFrequency (h), h.sampleRate);
}

std::vector<double> referenceTone (const HeldNote& h, bool asFloat)
{
    const double f0 = soundingFrequency (h);
    const double rate = h.sampleRate;
    std::vector<double> out (kSize, 0.0);
    // Each harmonic by a rotation, its phase set afresh from sin and cos every
    // kRun samples so that the rounding of the rotation cannot build up.
    constexpr std::size_t kRun = 256;
    for (int k = 1; k * f0 < 0.5 * rate; ++k)
    {
        const double cycles = k * f0 / rate; // per sample
        const double step = 2.0 * std::numbers::pi * cycles;
        const double cosStep = std::cos (step), sinStep = std::sin (step);
        const double amplitude = 0.3 / k;
        for (std::size_t from = 0; from < kSize; from += kRun)
        {
            const double at = cycles * static_cast<double> (from);
            const double angle = 2.0 * std::numbers::pi * (at - std::floor (at));
            double c = std::cos (angle), s = std::sin (angle);
            for (std::size_t n = from; n < from + kRun; ++n)
            {
                out[n] += amplitude * s;
                const double next = c * cosStep - s * sinStep;
                s = s * cosStep + c * sinStep;
                c = next;
            }
        }
    }
    // The note's decay: -60 dB over its decay time.
    const double perSample = -std::log (1000.0) / (heldDecaySeconds (h.params) * rate); // natural log of the fall
    for (std::size_t n = 0; n < kSize; ++n)
    {
        out[n] *= std::exp (perSample * static_cast<double> (n));
        if (asFloat)
            out[n] = static_cast<double> (static_cast<float> (out[n]));
    }
    return out;
}

double referenceDb (const HeldNote& h, bool asFloat)
{
    return aliasingDb (referenceTone (h, asFloat), soundingFrequency (h), h.sampleRate);
}
} // namespace bulta::aliasing
