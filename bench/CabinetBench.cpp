// Cost of the cabinet on its own: the built-in impulse response convolved with each channel at 48 kHz, in the
// host block sizes the whole-chain benchmark uses, mono and stereo. Reports nanoseconds per sample and the
// real-time factor (audio seconds processed per CPU second).
#include "bench/BenchSupport.h"

#include "dsp/cabinet/CabinetConvolver.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace
{
// Arguments: the number of processed channels, the block size.
void BM_Cabinet (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double sampleRate = 48000.0;
    const int numChannels = (int) state.range (0);
    const int blockSize = (int) state.range (1);

    auto holder = std::make_unique<ParameterTreeHost>();
    auto cabinet = std::make_unique<CabinetConvolver>();
    cabinet->bindParameters (holder->state);
    holder->set (ParamId::isCabOn, 1.0f);
    cabinet->prepare (sampleRate, blockSize);

    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    float* channels[] = { left.data(), right.data() };
    GuitarFeed feed;
    juce::ScopedNoDenormals noDenormals; // as in processBlock

    for (int done = 0; done < (int) sampleRate; done += blockSize) // warm-up: one second
    {
        feed.fill (channels, 2, blockSize);
        cabinet->process (channels, blockSize, numChannels);
    }

    for (auto _ : state)
    {
        feed.fill (channels, 2, blockSize);
        cabinet->process (channels, blockSize, numChannels);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    reportThroughput (state, (double) state.iterations() * blockSize, sampleRate);
}
} // namespace

BENCHMARK (BM_Cabinet)->ArgsProduct ({ { 1, 2 }, { 64, 256, 1024 } })->Unit (benchmark::kMicrosecond);
