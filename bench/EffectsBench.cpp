// Cost of each time-based effect on its own: chorus, phaser, delay (digital and analog) and reverb, running
// stereo at 48 kHz in blocks of 256 samples. Reports nanoseconds per sample and the real-time factor (audio
// seconds processed per CPU second).
#include "bench/BenchSupport.h"

#include "dsp/echo/ZkDelay_I.h"
#include "dsp/echo/ZkReverb_I.h"
#include "dsp/filters/StateVariableFilter.h"
#include "dsp/modulation/ZkChorus_I.h"
#include "dsp/modulation/ZkPhaser_I.h"
#include "processor/ZkPluginAudioProcessor.h"

#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 256;


using Settings = std::initializer_list<std::pair<const char*, float>>;

// Binds a stage, applies the settings, sets it up, then times one stereo block per iteration.
template <typename Stage, typename Process>
void runStage (benchmark::State& benchState, Settings settings, Process process)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto holder = std::make_unique<ParameterTreeHost>();
    auto stage = std::make_unique<Stage>();
    stage->bindParameters (holder->state);
    for (const auto& [id, value] : settings)
        holder->set (id, value);
    stage->prepare (kSampleRate);
    stage->reset();

    std::vector<float> left (kBlock), right (kBlock);
    float* channels[] = { left.data(), right.data() };
    GuitarFeed feed;
    juce::ScopedNoDenormals noDenormals; // as in processBlock

    for (int done = 0; done < (int) kSampleRate; done += kBlock) // warm-up: one second
    {
        feed.fill (channels, 2, kBlock);
        process (*stage, channels);
    }

    for (auto _ : benchState)
    {
        feed.fill (channels, 2, kBlock);
        process (*stage, channels);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    const double samples = (double) benchState.iterations() * kBlock;
    reportThroughput (benchState, samples, kSampleRate);
}

void BM_Chorus (benchmark::State& state)
{
    runStage<ZkChorus_I> (state, { { ParamId::isChorusOn, 1.0f }, { ParamId::isChorusMonoStereo, 2.0f } },
                          [] (ZkChorus_I& s, float* const* ch) { s.process (ch, kBlock, 2, 2); });
}

// Argument 0 computes the sweep's coefficient exactly at every sample (the plain form), 1 every few samples as
// prepared (the phaser's form).
void BM_Phaser (benchmark::State& state)
{
    const bool everySample = state.range (0) == 0;
    state.SetLabel (everySample ? "coefficient every sample" : "coefficient every few samples");
    runStage<ZkPhaser_I> (state, { { ParamId::isPhaserOn, 1.0f }, { ParamId::isPhaserMonoStereo, 2.0f } },
                          [everySample] (ZkPhaser_I& s, float* const* ch)
                          {
                              if (everySample)
                                  s.samplesPerCoefficient = 1;
                              s.process (ch, kBlock, 2, 2);
                          });
}

void BM_Delay (benchmark::State& state)
{
    const float analog = (float) state.range (0);
    state.SetLabel (analog != 0.0f ? "analog ping-pong" : "digital ping-pong");
    runStage<ZkDelay_I> (state,
                         { { ParamId::isDelayOn, 1.0f },
                           { ParamId::isDelayDigitalAnalog, analog },
                           { ParamId::isDelayMonoStereo, 1.0f },
                           { ParamId::delayFeedback, 0.5f } },
                         [] (ZkDelay_I& s, float* const* ch) { s.process (ch, kBlock, 2, false, true); });
}

void BM_Reverb (benchmark::State& state)
{
    runStage<ZkReverb_I> (state, { { ParamId::isReverbOn, 1.0f }, { ParamId::reverbLevel, 0.5f } },
                          [] (ZkReverb_I& s, float* const* ch) { s.process (ch, kBlock, 2, false); });
}

// The reverb's damping filter alone, over one channel: argument 0 steps it four times per sample one after the
// other (the plain form), argument 1 takes the four steps as one update (the reverb's form).
void BM_ReverbFilter (benchmark::State& state)
{
    const bool fused = state.range (0) != 0;
    state.SetLabel (fused ? "four steps as one update" : "four single steps");
    StateVariableFilter filter;
    filter.sampleRate = 4.0f * (float) kSampleRate;
    filter.frequency = 9300.0f;
    filter.q = 1.0f;
    filter.updateCoefficients();

    std::vector<float> block (kBlock);
    float* channels[] = { block.data() };
    GuitarFeed feed;
    juce::ScopedNoDenormals noDenormals;
    auto process = [&]
    {
        for (auto& x : block)
        {
            if (fused)
                x = filter.fourStepsLow (x);
            else
            {
                filter.step (x);
                filter.step (x);
                filter.step (x);
                filter.step (x);
                x = filter.low;
            }
        }
    };

    for (auto _ : state)
    {
        feed.fill (channels, 1, kBlock);
        process();
        benchmark::DoNotOptimize (block.data());
    }
    reportThroughput (state, (double) state.iterations() * kBlock, kSampleRate);
}
} // namespace

BENCHMARK (BM_Chorus)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Phaser)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Delay)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Reverb)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ReverbFilter)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
