// Tuner analysis (anti-alias cascade on every sample, two FFTs per window) and headphone correction cost.
// The tuner reports nanoseconds per sample through items processed, the correction nanoseconds per sample and its
// real-time factor.
#include "bench/BenchSupport.h"

#include "dsp/headphones/HeadphoneEq.h"
#include "dsp/tuner/ZkTuner.h"

#include <cmath>
#include <vector>

namespace
{
constexpr int blockSize = 512;

std::vector<float> sineBlock (double frequency, double fs, int n)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = 0.1f * (float) std::sin (2.0 * 3.141592653589793 * frequency * i / fs);
    return v;
}

// Argument: the sample rate. Includes the window analyses in their share.
void tunerAnalyse (benchmark::State& state)
{
    const auto fs = (double) state.range (0);
    ZkTuner tuner;
    tuner.prepare (fs, blockSize);
    auto source = sineBlock (110.0, fs, blockSize);
    auto block = source;
    float* channels[] = { block.data() };
    juce::ScopedNoDenormals noDenormals; // as in processBlock

    for (auto _ : state)
    {
        tuner.analyse (channels, blockSize, 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (tunerAnalyse)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000);

// Argument: the number of processed channels. Each block is a fresh stretch of the guitar-like signal: the
// correction filtering its own output again and again would climb until not-a-number and time that instead.
void headphoneProcess (benchmark::State& state)
{
    const int numChannels = (int) state.range (0);
    HeadphoneEq eq;
    eq.prepare (48000.0);
    eq.selectModelByName ("HD600");
    timeBlocks (state, blockSize, 48000.0, [&] (float* const* c, int n) { eq.process (c, n, numChannels); });
}
BENCHMARK (headphoneProcess)->Arg (1)->Arg (2);

// The reference for headphoneProcess: the same design run the plain way, one pass per band over the block.
void headphoneProcessPerBand (benchmark::State& state)
{
    const int numChannels = (int) state.range (0);
    HeadphoneEq eq;
    eq.prepare (48000.0);
    eq.selectModelByName ("HD600");
    BiquadFilter bands[2][HeadphoneEq::numBands];
    for (auto& channel : bands)
        for (int k = 0; k < HeadphoneEq::numBands; ++k)
            channel[k] = eq.getDesignedBand (k);
    timeBlocks (state, blockSize, 48000.0,
                [&] (float* const* c, int n)
                {
        for (int ch = 0; ch < numChannels; ++ch)
            for (auto& band : bands[ch])
                band.process (c[ch], n);
    });
}
BENCHMARK (headphoneProcessPerBand)->Arg (1)->Arg (2);

// Cost of a selection: ten designs handed over to the audio side.
void headphoneSelectModel (benchmark::State& state)
{
    HeadphoneEq eq;
    int index = 1;
    for (auto _ : state)
    {
        eq.selectModel (index);
        index = index % 32 + 1;
    }
}
BENCHMARK (headphoneSelectModel);
} // namespace
