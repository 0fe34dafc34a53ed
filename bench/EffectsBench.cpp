// Cost of each time-based effect on its own: chorus, phaser, delay (digital and analog) and reverb, running
// stereo at 48 kHz in blocks of 256 samples. Reports nanoseconds per sample and the real-time factor (audio
// seconds processed per CPU second).
#include <benchmark/benchmark.h>

#include "dsp/echo/ZkDelay_I.h"
#include "dsp/echo/ZkReverb_I.h"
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

// Holds the real parameter layout without the rest of the processor (no data folders, no OSC port).
struct ParameterHolder : juce::AudioProcessor
{
    ParameterHolder() : state (*this, nullptr, "STATE", ZkPluginAudioProcessor::createParameterLayout()) {}

    void set (const char* id, float plainValue)
    {
        auto* parameter = state.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    const juce::String getName() const override { return "effects bench"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState state;
};

using Settings = std::initializer_list<std::pair<const char*, float>>;

// Binds a stage, applies the settings, sets it up, then times one stereo block per iteration.
template <typename Stage, typename Process>
void runStage (benchmark::State& benchState, Settings settings, Process process)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto holder = std::make_unique<ParameterHolder>();
    auto stage = std::make_unique<Stage>();
    stage->bindParameters (holder->state);
    for (const auto& [id, value] : settings)
        holder->set (id, value);
    stage->prepare (kSampleRate);
    stage->reset();

    std::vector<float> left (kBlock), right (kBlock);
    double phase = 0.0;

    for (auto _ : benchState)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            left[(size_t) i] = 0.3f * (float) std::sin (phase + 0.013 * i);
            right[(size_t) i] = 0.3f * (float) std::sin (phase + 0.011 * i + 1.0);
        }
        phase += 0.013 * kBlock;
        float* channels[] = { left.data(), right.data() };
        process (*stage, channels);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    const double samples = (double) benchState.iterations() * kBlock;
    benchState.counters["ns_per_sample"] = benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchState.counters["realtime_factor"] = benchmark::Counter (samples / kSampleRate, benchmark::Counter::kIsRate);
}

void BM_Chorus (benchmark::State& state)
{
    runStage<ZkChorus_I> (state, { { "isChorusOn", 1.0f }, { "isChorusMonoStereo", 2.0f } },
                          [] (ZkChorus_I& s, float* const* ch) { s.process (ch, kBlock, 2, 2); });
}

void BM_Phaser (benchmark::State& state)
{
    runStage<ZkPhaser_I> (state, { { "isPhaserOn", 1.0f }, { "isPhaserMonoStereo", 2.0f } },
                          [] (ZkPhaser_I& s, float* const* ch) { s.process (ch, kBlock, 2, 2); });
}

void BM_Delay (benchmark::State& state)
{
    const float analog = (float) state.range (0);
    state.SetLabel (analog != 0.0f ? "analog ping-pong" : "digital ping-pong");
    runStage<ZkDelay_I> (state, { { "isDelayOn", 1.0f }, { "isDelayDigitalAnalog", analog }, { "isDelayMonoStereo", 1.0f },
                                  { "delayFeedback", 0.5f } },
                         [] (ZkDelay_I& s, float* const* ch) { s.process (ch, kBlock, 2, false, true); });
}

void BM_Reverb (benchmark::State& state)
{
    runStage<ZkReverb_I> (state, { { "isReverbOn", 1.0f }, { "reverbLevel", 0.5f } },
                          [] (ZkReverb_I& s, float* const* ch) { s.process (ch, kBlock, 2, false); });
}
} // namespace

BENCHMARK (BM_Chorus)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Phaser)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Delay)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Reverb)->Unit (benchmark::kMicrosecond);
