#pragma once

#include <benchmark/benchmark.h>

#include "tests/support/StageHarness.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <unistd.h>
#include <vector>

// Reports what every benchmark here reports: nanoseconds per sample and the real-time factor
// (seconds of audio processed per second of CPU), from the samples processed per channel.
inline void reportThroughput (benchmark::State& state, double samplesPerChannel, double sampleRate)
{
    state.counters["ns_per_sample"] = benchmark::Counter (samplesPerChannel * 1.0e-9,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (samplesPerChannel / sampleRate,
                                                            benchmark::Counter::kIsRate);
}

// The processor writes its data folders under Documents: a benchmark that builds one first makes a static
// BenchHome, which points HOME at a fresh temporary folder and keeps benchmarks out of the real home folder.
struct BenchHome
{
    BenchHome()
    {
        char pattern[] = "/tmp/torva-bench-home-XXXXXX";
        if (const char* home = ::mkdtemp (pattern))
            ::setenv ("HOME", home, 1);
    }
};

// Eight seconds of a guitar-like signal at 48 kHz, made once outside every timed loop: plucked notes of a
// riff across the neck, each string a decaying sum of harmonics (the higher ones dying faster), a new note
// every 0.4 s, with a little pick and hum noise. Channel 1 is a second guitar a quarter second behind, so
// stereo input is not two copies of one signal. Peaks stay near -10 dBFS, the level of a guitar DI.
inline const std::vector<float>& guitarLikeSignal (int channel)
{
    static const std::array<std::vector<float>, 2> signals = []
    {
        constexpr double fs = 48000.0;
        constexpr double twoPi = 6.283185307179586;
        constexpr double noteLength = 0.4;
        const double riff[] = { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 220.0, 123.47 };
        std::array<std::vector<float>, 2> result;
        std::uint32_t noise = 12345u;
        for (size_t ch = 0; ch < 2; ++ch)
        {
            auto& v = result[ch];
            v.resize ((size_t) (8.0 * fs));
            const double offset = ch == 0 ? 0.0 : 0.25;
            for (size_t i = 0; i < v.size(); ++i)
            {
                const double t = (double) i / fs + offset;
                const auto note = (size_t) (t / noteLength);
                const double age = t - (double) note * noteLength;
                const double f0 = riff[(note + ch * 3) % std::size (riff)];
                double x = 0.0;
                for (int k = 1; k <= 8; ++k)
                    x += std::exp (-age * (3.0 + 1.5 * k)) * std::sin (twoPi * f0 * k * age) / k;
                noise = noise * 1664525u + 1013904223u;
                const double hiss = ((double) (noise >> 8) / 16777216.0 - 0.5) * 2.0e-4;
                v[i] = (float) (0.18 * x + hiss + 1.0e-3 * std::sin (twoPi * 50.0 * t));
            }
        }
        return result;
    }();
    return signals[(size_t) (channel & 1)];
}

// Hands each timed block a fresh stretch of the guitar-like signal (wrapping at its end), copied into the
// caller's channels, so no stage ever processes its own output again.
class GuitarFeed
{
public:
    void fill (float* const* channels, int numChannels, int numSamples)
    {
        const auto length = guitarLikeSignal (0).size();
        if (position + (size_t) numSamples > length)
            position = 0;
        for (int c = 0; c < numChannels; ++c)
            std::copy_n (guitarLikeSignal (c).begin() + (std::ptrdiff_t) position, numSamples, channels[c]);
        position += (size_t) numSamples;
    }

private:
    size_t position = 0;
};

// Times process (channels, blockSize), one block per iteration, each block a fresh stretch of the guitar-like
// signal copied into both channels, after a second of warm-up so that parameter smoothing, caches and the
// branch predictors have settled. Denormals are flushed as in processBlock (the copy runs under it too).
// Reports nanoseconds per sample and the real-time factor.
template <typename Process>
void timeBlocks (benchmark::State& state, float* const* channels, int blockSize, double sampleRate, Process&& process)
{
    GuitarFeed feed;
    juce::ScopedNoDenormals noDenormals;

    for (int done = 0; done < (int) sampleRate; done += blockSize)
    {
        feed.fill (channels, 2, blockSize);
        process (channels, blockSize);
    }

    for (auto _ : state)
    {
        feed.fill (channels, 2, blockSize);
        process (channels, blockSize);
        benchmark::DoNotOptimize (channels[0]);
        benchmark::DoNotOptimize (channels[1]);
    }

    reportThroughput (state, (double) state.iterations() * blockSize, sampleRate);
}

// The same with two channels of its own.
template <typename Process>
void timeBlocks (benchmark::State& state, int blockSize, double sampleRate, Process&& process)
{
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    float* channels[] = { left.data(), right.data() };
    timeBlocks (state, channels, blockSize, sampleRate, process);
}

// Times a stage on its own at 48 kHz: bound to its own parameter tree, given the settings, set up and reset as
// the processor does it, then process (stage, channels, numSamples) through timeBlocks.
template <typename Stage, typename Process>
void timeStage (benchmark::State& state, int blockSize, ParameterSettings settings, Process&& process)
{
    constexpr double sampleRate = 48000.0;
    juce::ScopedJuceInitialiser_GUI juce;
    auto bound = std::make_unique<BoundStage<Stage>> (sampleRate, settings);
    timeBlocks (state, blockSize, sampleRate,
                [&] (float* const* channels, int n) { process (bound->stage, channels, n); });
}
