// Cost of the compressor, overdrive, noise gate, low and high cut and the dynamic-control analysis, each
// on its own at 48 kHz in 256-sample blocks, mono and stereo. Reports nanoseconds per sample and the
// real-time factor (audio seconds processed per CPU second).
#include "bench/BenchSupport.h"

#include "dsp/dynamiccontrol/ZkDynamicControl_I.h"
#include "dsp/dynamics/ZkComp_I.h"
#include "dsp/dynamics/ZkNoiseGate_I.h"
#include "dsp/dynamics/ZkOverdrive_I.h"
#include "dsp/dynamics/ZkPrePostEQ_I.h"
#include "processor/ZkPluginAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 256;


// Runs one block per iteration, each block a fresh stretch of the signal.
void runStage (benchmark::State& state, const std::function<void (float* const*, int, int)>& process)
{
    const int numChannels = (int) state.range (0);
    std::vector<float> left (kBlockSize), right (kBlockSize);
    float* channels[] = { left.data(), right.data() };
    GuitarFeed feed;
    juce::ScopedNoDenormals noDenormals; // as in processBlock

    for (int done = 0; done < (int) kSampleRate; done += kBlockSize) // warm-up: one second
    {
        feed.fill (channels, 2, kBlockSize);
        process (channels, kBlockSize, numChannels);
    }

    for (auto _ : state)
    {
        feed.fill (channels, 2, kBlockSize);
        process (channels, kBlockSize, numChannels);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    const double samples = (double) state.iterations() * kBlockSize;
    reportThroughput (state, samples, kSampleRate);
}

void BM_Compressor (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ParameterTreeHost holder;
    ZkComp_I compressor;
    compressor.bindParameters (holder.state);
    holder.set (ParamId::isCompOn, 1.0f);
    holder.set (ParamId::compCompression, 0.8f);
    compressor.prepare (kSampleRate);
    compressor.reset();
    runStage (state, [&] (float* const* c, int n, int nch) { compressor.process (c, n, nch); });
}

void BM_Overdrive (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ParameterTreeHost holder;
    ZkOverdrive_I overdrive;
    overdrive.bindParameters (holder.state);
    holder.set (ParamId::isOverdriveOn, 1.0f);
    overdrive.prepare (kSampleRate);
    overdrive.reset();
    runStage (state, [&] (float* const* c, int n, int nch) { overdrive.process (c, n, nch); });
}

void BM_NoiseGate (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ParameterTreeHost holder;
    ZkNoiseGate_I gate;
    gate.bindParameters (holder.state);
    holder.set (ParamId::isGateOn, 1.0f);
    holder.set (ParamId::gateThreshold, -60.0f);
    gate.prepare (kSampleRate, stageCapacity (kBlockSize));
    gate.reset();
    runStage (state, [&] (float* const* c, int n, int nch)
    {
        gate.detect (c, n, nch);
        gate.applyGain (c, n, nch);
    });
}

void BM_LowAndHighCut (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ParameterTreeHost holder;
    ZkPrePostEQ_I cuts;
    cuts.bindParameters (holder.state);
    holder.set (ParamId::isLowCutOn, 1.0f);
    holder.set (ParamId::isHighCutOn, 1.0f);
    cuts.prepare (kSampleRate);
    cuts.reset();
    runStage (state, [&] (float* const* c, int n, int nch)
    {
        cuts.processLowCut (c, n, nch);
        cuts.processHighCut (c, n, nch);
    });
}

// The reference for BM_LowAndHighCut: the same two sections run the plain way, one pass per channel.
void BM_LowAndHighCutPerChannel (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ParameterTreeHost holder;
    ZkPrePostEQ_I cuts;
    cuts.prepare (kSampleRate);
    BiquadFilter lowCut[] = { cuts.getLowCutFilter (0), cuts.getLowCutFilter (1) };
    BiquadFilter highCut[] = { cuts.getHighCutFilter (0), cuts.getHighCutFilter (1) };
    runStage (state, [&] (float* const* c, int n, int nch)
    {
        for (int ch = 0; ch < nch; ++ch)
            lowCut[ch].process (c[ch], n);
        for (int ch = 0; ch < nch; ++ch)
            highCut[ch].process (c[ch], n);
    });
}

void BM_DynamicControlAnalysis (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ParameterTreeHost holder;
    ZkDynamicControl_I dynamicControl;
    dynamicControl.bindParameters (holder.state);
    holder.set (ParamId::isDynOn[0], 1.0f);
    dynamicControl.prepare (kSampleRate);
    std::vector<float> mix (kBlockSize);
    // The processor folds the processed channels into one analysis mix first; that copy is counted too.
    runStage (state, [&] (float* const* c, int n, int nch)
    {
        juce::FloatVectorOperations::copyWithMultiply (mix.data(), c[0], 1.0f / (float) nch, n);
        if (nch == 2)
            juce::FloatVectorOperations::addWithMultiply (mix.data(), c[1], 0.5f, n);
        dynamicControl.getAnalyser().process (mix.data(), n);
    });
    dynamicControl.stopTimer();
}
} // namespace

BENCHMARK (BM_Compressor)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Overdrive)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_NoiseGate)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LowAndHighCut)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LowAndHighCutPerChannel)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DynamicControlAnalysis)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
