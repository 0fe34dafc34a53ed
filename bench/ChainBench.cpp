// Whole-chain cost: processBlock with every stage switched on, at 48 kHz, mono and stereo input modes, as a
// plug-in, as the standalone program (headphone correction and limiter on too) and with the tuner page shown
// (its pitch detector runs on the input; the output is left unmuted, so the whole chain still plays). The
// input is the guitar-like signal, a fresh stretch per block. Reports nanoseconds per sample and the
// real-time factor (audio seconds processed per CPU second).
#include "bench/BenchSupport.h"

#include "processor/ZkPluginAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <utility>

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

// The editor's page selection: page 0 is the tuner, whose pitch detector runs only while it is shown.
void showTunerPage (ZkPluginAudioProcessor& processor)
{
    for (const auto& [id, plainValue] :
         { std::pair { ParamId::fxVisible, 0.0f }, std::pair { ParamId::isTunerMuted, 0.0f } })
        if (auto* parameter = processor.parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void processChain (benchmark::State& state, int inputMode, bool standalone, bool tunerShown = false)
{
    static BenchHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    const int blockSize = (int) state.range (0);
    constexpr double sampleRate = 48000.0;

    ZkPluginAudioProcessor processor;
    processor.inputMode = inputMode;
    switchEverythingOn (processor);
    if (standalone)
    {
        processor.setStandaloneOverrideForTesting (true);
        processor.headphoneEq.selectModelByName ("HD600");
    }
    if (tunerShown)
    {
        showTunerPage (processor);
        if (! processor.tuner.isActive())
        {
            state.SkipWithError ("the tuner's pitch detector did not start");
            return;
        }
    }
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    timeBlocks (state, buffer.getArrayOfWritePointers(), blockSize, sampleRate,
                [&] (float* const*, int) { processor.processBlock (buffer, midi); });
}

void BM_ChainMono (benchmark::State& state)
{
    processChain (state, 0, false);
}
void BM_ChainStereo (benchmark::State& state)
{
    processChain (state, 2, false);
}
void BM_ChainStandaloneMono (benchmark::State& state)
{
    processChain (state, 0, true);
}
void BM_ChainStandaloneStereo (benchmark::State& state)
{
    processChain (state, 2, true);
}
void BM_ChainTunerShownMono (benchmark::State& state)
{
    processChain (state, 0, false, true);
}
void BM_ChainTunerShownStereo (benchmark::State& state)
{
    processChain (state, 2, false, true);
}
} // namespace

BENCHMARK (BM_ChainMono)->Arg (64)->Arg (256)->Arg (1024)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChainStereo)->Arg (64)->Arg (256)->Arg (1024)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChainStandaloneMono)->Arg (64)->Arg (256)->Arg (1024)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChainStandaloneStereo)->Arg (64)->Arg (256)->Arg (1024)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChainTunerShownMono)->Arg (64)->Arg (256)->Arg (1024)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChainTunerShownStereo)->Arg (64)->Arg (256)->Arg (1024)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
