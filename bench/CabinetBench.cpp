// Cost of the cabinet on its own: the built-in impulse response convolved with each channel at 48 kHz, in the
// host block sizes the whole-chain benchmark uses, mono and stereo. Reports nanoseconds per sample and the
// real-time factor (audio seconds processed per CPU second).
#include "bench/BenchSupport.h"

#include "dsp/cabinet/CabinetConvolver.h"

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

    auto cabinet = std::make_unique<BoundStage<CabinetConvolver>> (ParameterSettings { { ParamId::isCabOn, 1.0f } });
    cabinet->stage.prepare (sampleRate, blockSize);
    timeBlocks (state, blockSize, sampleRate,
                [&] (float* const* c, int n) { cabinet->stage.process (c, n, numChannels); });
}
} // namespace

BENCHMARK (BM_Cabinet)->ArgsProduct ({ { 1, 2 }, { 64, 256, 1024 } })->Unit (benchmark::kMicrosecond);
