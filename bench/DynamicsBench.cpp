// Cost of the compressor, overdrive, noise gate, low and high cut and the dynamic-control analysis, each
// on its own at 48 kHz in 256-sample blocks, mono and stereo. Reports nanoseconds per sample and the
// real-time factor (audio seconds processed per CPU second).
#include "bench/BenchSupport.h"

#include "dsp/dynamiccontrol/ZkDynamicControl_I.h"
#include "dsp/dynamics/ZkComp_I.h"
#include "dsp/dynamics/ZkNoiseGate_I.h"
#include "dsp/dynamics/ZkOverdrive_I.h"
#include "dsp/dynamics/ZkPrePostEQ_I.h"

#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 256;

// Argument of every benchmark here: the number of processed channels.
void BM_Compressor (benchmark::State& state)
{
    const int numChannels = (int) state.range (0);
    timeStage<ZkComp_I> (state, kBlockSize, { { ParamId::isCompOn, 1.0f }, { ParamId::compCompression, 0.8f } },
                         [=] (ZkComp_I& s, float* const* c, int n) { s.process (c, n, numChannels); });
}

void BM_Overdrive (benchmark::State& state)
{
    const int numChannels = (int) state.range (0);
    timeStage<ZkOverdrive_I> (state, kBlockSize, { { ParamId::isOverdriveOn, 1.0f } },
                              [=] (ZkOverdrive_I& s, float* const* c, int n) { s.process (c, n, numChannels); });
}

void BM_NoiseGate (benchmark::State& state)
{
    const int numChannels = (int) state.range (0);
    juce::ScopedJuceInitialiser_GUI juce;
    BoundStage<ZkNoiseGate_I> bound ({ { ParamId::isGateOn, 1.0f }, { ParamId::gateThreshold, -60.0f } });
    auto& gate = bound.stage;
    gate.prepare (kSampleRate, stageCapacity (kBlockSize));
    gate.reset();
    timeBlocks (state, kBlockSize, kSampleRate,
                [&] (float* const* c, int n)
                {
        gate.detect (c, n, numChannels);
        gate.applyGain (c, n, numChannels);
    });
}

void BM_LowAndHighCut (benchmark::State& state)
{
    const int numChannels = (int) state.range (0);
    timeStage<ZkPrePostEQ_I> (state, kBlockSize, { { ParamId::isLowCutOn, 1.0f }, { ParamId::isHighCutOn, 1.0f } },
                              [=] (ZkPrePostEQ_I& s, float* const* c, int n)
                              {
        s.processLowCut (c, n, numChannels);
        s.processHighCut (c, n, numChannels);
    });
}

// The reference for BM_LowAndHighCut: the same two sections run the plain way, one pass per channel.
void BM_LowAndHighCutPerChannel (benchmark::State& state)
{
    const int numChannels = (int) state.range (0);
    ZkPrePostEQ_I cuts;
    cuts.prepare (kSampleRate);
    BiquadFilter lowCut[] = { cuts.getLowCutFilter (0), cuts.getLowCutFilter (1) };
    BiquadFilter highCut[] = { cuts.getHighCutFilter (0), cuts.getHighCutFilter (1) };
    timeBlocks (state, kBlockSize, kSampleRate,
                [&] (float* const* c, int n)
                {
        for (int ch = 0; ch < numChannels; ++ch)
            lowCut[ch].process (c[ch], n);
        for (int ch = 0; ch < numChannels; ++ch)
            highCut[ch].process (c[ch], n);
    });
}

void BM_DynamicControlAnalysis (benchmark::State& state)
{
    const int numChannels = (int) state.range (0);
    juce::ScopedJuceInitialiser_GUI juce;
    BoundStage<ZkDynamicControl_I> bound ({ { ParamId::isDynOn[0], 1.0f } });
    auto& dynamicControl = bound.stage;
    dynamicControl.prepare (kSampleRate);
    std::vector<float> mix (kBlockSize);
    // The processor folds the processed channels into one analysis mix first; that copy is counted too.
    timeBlocks (state, kBlockSize, kSampleRate,
                [&] (float* const* c, int n)
                {
        juce::FloatVectorOperations::copyWithMultiply (mix.data(), c[0], 1.0f / (float) numChannels, n);
        if (numChannels == 2)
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
