#include "GuitarDi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace torva::soundcheck
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double fs = GuitarDi::sampleRate;

double midiToHz (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

// A fixed stream of numbers in [0, 1): the partials' starting phases and the small variations of the playing.
struct Lcg
{
    double next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (double) (state >> 11) * (1.0 / 9007199254740992.0);
    }
    std::uint64_t state = 0x5eedu;
};

struct Pluck
{
    double seconds; // onset
    int note;       // MIDI note
    double level = 1.0;
    bool palmMuted = false;
    double ring = 2.5;    // seconds to fall 60 dB (fundamental)
    double vibrato = 0.0; // relative depth of a 5.5 Hz vibrato that sets in over 0.3 s
};

// A string as a sum of slightly inharmonic partials: the picking and pickup positions shape their levels,
// higher ones die sooner, a palm mute chokes everything and dulls the top.
void addPluck (std::vector<double>& out, const Pluck& p, Lcg& random)
{
    const double f0 = midiToHz (p.note);
    const int start = (int) std::lround (p.seconds * fs);
    const int length = std::min ((int) out.size() - start, (int) ((p.palmMuted ? 0.4 : p.ring * 1.2) * fs));
    const double pick = 0.12 + 0.06 * random.next();
    const double pickup = 0.18;
    for (int k = 1; k <= 40; ++k)
    {
        const double fk = k * f0 * std::sqrt (1.0 + 6.0e-5 * k * k);
        if (fk > 10000.0)
            break;
        const double level = p.level * std::abs (std::sin (pi * k * pick)) * std::abs (std::sin (pi * k * pickup))
                             / std::pow ((double) k, 1.5);
        double tau = p.ring / 6.9 / (1.0 + std::pow (fk / 3000.0, 1.5));
        if (p.palmMuted)
            tau = std::min (tau, 0.12) / (1.0 + fk / 1000.0);
        double phase = 2.0 * pi * random.next();
        double envelope = level;
        const double fall = std::exp (-1.0 / (tau * fs));
        for (int i = 0; i < length && envelope > 1.0e-6; ++i, envelope *= fall)
        {
            const double t = i / fs;
            const double wobble = 1.0 + p.vibrato * std::sin (2.0 * pi * 5.5 * t) * std::min (t / 0.3, 1.0);
            phase += 2.0 * pi * fk * wobble / fs;
            out[(size_t) (start + i)] += envelope * std::sin (phase) * std::min (t / 0.003, 1.0);
        }
    }
}

// The pickup's resonance with the cable: a second-order low-pass, 4 kHz, Q 1.5.
void pickupTone (std::vector<double>& x)
{
    const double w0 = 2.0 * pi * 4000.0 / fs, alpha = std::sin (w0) / (2.0 * 1.5), c = std::cos (w0);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 - c) / 2.0 / a0, b1 = (1.0 - c) / a0, a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (auto& v : x)
    {
        const double y = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = v, y2 = y1, y1 = y, v = y;
    }
}

void scaleToPeak (std::vector<double>& x, int from, int to, double peakDb)
{
    double peak = 0.0;
    for (int i = from; i < to; ++i)
        peak = std::max (peak, std::abs (x[(size_t) i]));
    const double gain = std::pow (10.0, peakDb / 20.0) / std::max (peak, 1.0e-12);
    for (int i = from; i < to; ++i)
        x[(size_t) i] *= gain;
}
} // namespace

GuitarDi makeGuitarDi()
{
    constexpr double chordsEnd = 8.0, chugsEnd = 12.5, leadEnd = 19.0, heldEnd = 22.0, tailEnd = 24.0;
    std::vector<double> x ((size_t) (tailEnd * fs), 0.0);
    Lcg random;

    // Open chords strummed in quarters, two seconds each, a down-stroke then an up-stroke, 12 ms per string.
    const std::vector<std::vector<int>> chords { { 40, 47, 52, 56, 59, 64 },
                                                 { 45, 52, 57, 61, 64 },
                                                 { 50, 57, 62, 66 },
                                                 { 43, 47, 50, 55, 59, 67 } };
    for (size_t c = 0; c < chords.size(); ++c)
        for (int stroke = 0; stroke < 4; ++stroke)
            for (size_t s = 0; s < chords[c].size(); ++s)
            {
                const size_t string = stroke % 2 == 0 ? s : chords[c].size() - 1 - s;
                addPluck (x,
                          { 2.0 * (double) c + 0.5 * stroke + 0.012 * (double) s, chords[c][string],
                            (stroke % 2 == 0 ? 0.9 : 0.6) + 0.1 * random.next(), false, 3.0 },
                          random);
            }

    // Palm-muted E5 eighths at 140 bpm, every eighth hit let ring as an accent.
    const double eighth = 60.0 / 140.0 / 2.0;
    for (int hit = 0; hit * eighth < chugsEnd - chordsEnd - 0.5; ++hit)
        for (int note : { 40, 47, 52 })
            addPluck (x,
                      { chordsEnd + hit * eighth + 0.004 * (note - 40) / 7.0, note, hit % 8 == 7 ? 1.0 : 0.8,
                        hit % 8 != 7, 1.5 },
                      random);

    // A lead line in A minor pentatonic, long notes with vibrato.
    const int line[] = { 57, 60, 62, 64, 67, 69, 67, 64, 62, 64, 60, 57, 69, 72, 69 };
    const double lengths[] = { 0.25, 0.25, 0.5, 0.25, 0.25, 1.0, 0.25, 0.25, 0.5, 0.25, 0.25, 1.0, 0.25, 0.25, 1.0 };
    double t = chugsEnd;
    for (size_t i = 0; i < std::size (line); ++i)
    {
        addPluck (x, { t, line[i], 0.9, false, 2.0, lengths[i] >= 1.0 ? 0.006 : 0.0 }, random);
        t += lengths[i] * 0.85;
    }

    pickupTone (x);
    scaleToPeak (x, 0, (int) (chordsEnd * fs), -6.0);
    scaleToPeak (x, (int) (chordsEnd * fs), (int) (chugsEnd * fs), -6.0);
    scaleToPeak (x, (int) (chugsEnd * fs), (int) (leadEnd * fs), -6.0);

    // The held note: a steady sine at -18 dBFS RMS, faded in and out over 20 ms.
    GuitarDi di;
    di.playingEnd = (int) (leadEnd * fs);
    di.heldNoteStart = (int) (leadEnd * fs);
    di.heldNoteEnd = (int) (heldEnd * fs);
    const double amplitude = std::pow (10.0, -18.0 / 20.0) * std::sqrt (2.0);
    const int fade = (int) (0.02 * fs), held = di.heldNoteEnd - di.heldNoteStart;
    for (int i = 0; i < held; ++i)
    {
        const double ramp = std::min ({ 1.0, (double) i / fade, (double) (held - 1 - i) / fade });
        x[(size_t) (di.heldNoteStart + i)] = amplitude * ramp
                                             * std::sin (2.0 * pi * GuitarDi::heldNoteFrequency * i / fs);
    }

    // A little pickup hiss everywhere but the tail.
    for (int i = 0; i < di.heldNoteEnd; ++i)
        x[(size_t) i] += 2.0e-5 * (random.next() - 0.5);

    di.samples.assign (x.begin(), x.end());
    return di;
}
} // namespace torva::soundcheck
