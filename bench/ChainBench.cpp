// Whole-chain cost: processBlock with every stage switched on, at 48 kHz, mono and stereo input modes.
// Reports nanoseconds per sample and the real-time factor (audio seconds processed per CPU second).
#include "bench/BenchSupport.h"

#include "processor/ZkPluginAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
void switchEverythingOn (ZkPluginAudioProcessor& processor)
{
    for (const char* id :
         { ParamId::isLowCutOn, ParamId::isHighCutOn, ParamId::isGateOn, ParamId::isCompOn, ParamId::isOverdriveOn,
           ParamId::isAmpOn, ParamId::isCabOn, ParamId::isChorusOn, ParamId::isPhaserOn, ParamId::isDelayOn,
           ParamId::isReverbOn, ParamId::isDynControlOn, ParamId::isDynOn[0] })
        if (auto* parameter = processor.parameters.getParameter (id))
            parameter->setValueNotifyingHost (1.0f);
}

void processChain (benchmark::State& state, int inputMode)
{
    static BenchHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    const int blockSize = (int) state.range (0);
    constexpr double sampleRate = 48000.0;

    ZkPluginAudioProcessor processor;
    processor.inputMode = inputMode;
    switchEverythingOn (processor);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.3f * (float) std::sin (phase + 0.001 * i + c));
        phase += 0.001 * blockSize;
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double samples = (double) state.iterations() * blockSize;
    reportThroughput (state, samples, sampleRate);
}

void BM_ChainMono (benchmark::State& state) { processChain (state, 0); }
void BM_ChainStereo (benchmark::State& state) { processChain (state, 2); }
} // namespace

BENCHMARK (BM_ChainMono)->Arg (64)->Arg (256)->Arg (1024)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChainStereo)->Arg (64)->Arg (256)->Arg (1024)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
