// Cost of the neural amplifier: nanoseconds per LSTM step (portable and AVX2/FMA builds) and the real-time
// factor of the whole amplifier stage at 48 kHz mono (audio seconds processed per CPU second).
#include "bench/BenchSupport.h"

#include "dsp/amp/ZkAmp.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
const lstm::Kernel* kernelFor (int which)
{
    return which == 0 ? &lstm::portableKernel() : lstm::avx2Kernel();
}

std::vector<float> testSignal (int n)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = 0.4f * (float) std::sin (0.0144 * i) + 0.2f * (float) std::sin (0.091 * i + 1.0);
    return v;
}

void lstmStepCost (benchmark::State& state)
{
    const auto* kernel = kernelFor ((int) state.range (0));
    if (kernel == nullptr)
    {
        state.SkipWithError ("no AVX2/FMA on this processor");
        return;
    }

    auto amp = std::make_unique<ZkAmp>();
    auto& layer = amp->models[0].layers[0];
    constexpr int n = 256;
    const auto input = testSignal (n);
    const std::vector<float> conditioning (n, 0.5f);
    std::vector<float> samples (n);

    juce::ScopedNoDenormals noDenormals; // as in processBlock
    for (auto _ : state)
    {
        samples = input;
        lstmRun (layer, samples.data(), conditioning.data(), n, *kernel);
        benchmark::DoNotOptimize (samples.data());
    }
    state.SetLabel (kernel->name);
    state.SetItemsProcessed (state.iterations() * n);
    state.counters["ns_per_step"] = benchmark::Counter ((double) n, benchmark::Counter::kIsIterationInvariantRate
                                                                        | benchmark::Counter::kInvert);
}

void ampStageRealTime (benchmark::State& state)
{
    const auto* kernel = kernelFor ((int) state.range (0));
    if (kernel == nullptr)
    {
        state.SkipWithError ("no AVX2/FMA on this processor");
        return;
    }

    constexpr double fs = 48000.0;
    const int blockSize = (int) state.range (1);
    auto amp = std::make_unique<ZkAmp>();
    for (auto& model : amp->models)
        model.setKernel (*kernel);
    amp->prepare (fs);
    amp->reset (true);

    const auto input = testSignal (blockSize);
    std::vector<float> samples ((size_t) blockSize);
    juce::ScopedNoDenormals noDenormals; // as in processBlock
    for (auto _ : state)
    {
        samples = input;
        float* channel = samples.data();
        amp->process (&channel, blockSize, 1);
        benchmark::DoNotOptimize (samples.data());
    }
    state.SetLabel (kernel->name);
    state.counters["realtime_factor"] = benchmark::Counter ((double) blockSize / fs,
                                                            benchmark::Counter::kIsIterationInvariantRate);
}

// The tone stack around the model (bass, middle, treble, volume) at 48 kHz in 256-sample blocks. First argument:
// 0 runs each filter as its own pass per channel (the plain form), 1 as the stage does it (every filter and
// channel in one sample loop); second: the number of channels.
void toneStackCost (benchmark::State& state)
{
    const bool plain = state.range (0) == 0;
    const int numChannels = (int) state.range (1);
    state.SetLabel (plain ? "one pass per filter" : "one sample loop");
    constexpr int blockSize = 256;
    ToneStack tones (1000.0f, 500.0f, 150.0f, 1.3f, -0.8f, -1.3f, 2.5f);
    tones.prepare (48000.0);
    tones.setBass (4.0f);
    tones.setMiddle (-3.0f);
    tones.setTreble (2.0f);
    tones.reset();

    timeBlocks (state, blockSize, 48000.0, [&] (float* const* channels, int n)
    {
        if (! plain)
        {
            tones.processPreModel (channels, n, numChannels);
            tones.processPostModel (channels, n, numChannels);
            return;
        }
        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            tones.bassFilters[c].process (channels[c], n);
            tones.middleFilters[c].process (channels[c], n);
            tones.trebleFilters[c].process (channels[c], n);
            auto& v = tones.volume[c];
            for (int i = 0; i < n; ++i)
            {
                v.current = v.target + (v.current - v.target) * v.coefficient;
                channels[c][i] *= v.current;
            }
        }
    });
}
} // namespace

// Argument: 0 portable, 1 AVX2/FMA.
BENCHMARK (lstmStepCost)->Arg (0)->Arg (1);
// Arguments: kernel, block size.
BENCHMARK (ampStageRealTime)->Args ({ 0, 512 })->Args ({ 1, 512 })->Args ({ 1, 64 });
// Arguments: plain or fused, channels.
BENCHMARK (toneStackCost)->Args ({ 0, 1 })->Args ({ 1, 1 })->Args ({ 0, 2 })->Args ({ 1, 2 });
