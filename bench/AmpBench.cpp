// Cost of the neural amplifier: nanoseconds per frame of the LSTM for every kernel this processor runs
// (the reference kernels and the packed ones), mono, stereo as two mono runs and through the stereo run; the
// packed kernel's schedule steps; the real-time factor of the whole amplifier stage at 48 kHz; the clippers in
// front of the network; and the tone stack around the model in its plain and its fused form. Compare
// them within one run, interleaved:
//   torva_bench --benchmark_filter='lstm|ampStage' --benchmark_enable_random_interleaving=true
//               --benchmark_repetitions=10
// and take each one's minimum.
#include "bench/BenchSupport.h"
#include "bench/LstmScheduleVariants.h"

#include "dsp/amp/ZkAmp.h"
#include "processor/Log.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kBlock = 256;
constexpr double kSampleRate = 48000.0;

enum class Frame
{
    mono,         // one side
    stereoAsMono, // both sides, one mono run after the other
    stereoKernel  // both sides through the kernel's stereo run
};

// The LSTM of a model as the amplifier loads it, its layers fed the guitar-like signal directly.
void lstmFrameCost (benchmark::State& state, const lstm::Kernel* kernel, Frame frame)
{
    auto amp = std::make_unique<ZkAmp>();
    auto& layers = amp->models[0].layers;
    const std::vector<float> conditioning ((size_t) kBlock, 0.5f);
    const float* c = conditioning.data();

    timeBlocks (state, kBlock, kSampleRate,
                [&] (float* const* channels, int n)
                {
        if (frame == Frame::stereoKernel)
        {
            lstmRunStereo (layers[0], layers[1], channels[0], channels[1], c, c, n, *kernel);
            return;
        }
        lstmRun (layers[0], channels[0], c, n, *kernel);
        if (frame == Frame::stereoAsMono)
            lstmRun (layers[1], channels[1], c, n, *kernel);
    });
    state.SetLabel (kernel->name);
}

// The whole amplifier stage. Arguments: block size, channels.
void ampStageRealTime (benchmark::State& state, const lstm::Kernel* kernel)
{
    const int blockSize = (int) state.range (0);
    const int numChannels = (int) state.range (1);

    auto amp = std::make_unique<ZkAmp>();
    for (auto& model : amp->models)
        model.setKernel (*kernel);
    amp->prepare (kSampleRate);
    amp->reset (true);

    timeBlocks (state, blockSize, kSampleRate,
                [&] (float* const* channels, int n) { amp->process (channels, n, numChannels); });
    state.SetLabel (kernel->name);
}

// The clippers in front of the network on their own, as the stage sets them up. Argument: channels.
void ampClipperCost (benchmark::State& state)
{
    const int numChannels = (int) state.range (0);
    auto amp = std::make_unique<ZkAmp>();
    amp->prepare (kSampleRate);
    amp->reset (true);
    auto& model = amp->models[0];
    timeBlocks (state, kBlock, kSampleRate,
                [&] (float* const* channels, int n) { model.clip (channels, n, numChannels); });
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
    const bool logWasOn = isConsoleLogEnabled(); // the setters' log lines would land in the benchmark's table
    setConsoleLogEnabled (false);
    ToneStack tones (1000.0f, 500.0f, 150.0f, 1.3f, -0.8f, -1.3f, 2.5f);
    tones.prepare (kSampleRate);
    tones.setBass (4.0f);
    tones.setMiddle (-3.0f);
    tones.setTreble (2.0f);
    setConsoleLogEnabled (logWasOn);
    tones.reset();

    timeBlocks (state, blockSize, kSampleRate,
                [&] (float* const* channels, int n)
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

// One benchmark per kernel this processor runs, named after it: mono for every kernel; stereo as two mono
// runs and through the stereo run for every kernel (a reference kernel's stereo run is two mono runs).
// The schedule variants (lstmScheduleMono/Stereo) show what each choice of the packed kernels gains.
const bool registered = []
{
    for (const auto* kernel : lstm::availableKernels())
    {
        const std::string name = kernel->name;
        benchmark::RegisterBenchmark (("lstmMono/" + name).c_str(), lstmFrameCost, kernel, Frame::mono);
        benchmark::RegisterBenchmark (("lstmStereoAsTwoMono/" + name).c_str(), lstmFrameCost, kernel,
                                      Frame::stereoAsMono);
        if (name.rfind ("reference", 0) != 0)
            benchmark::RegisterBenchmark (("lstmStereoKernel/" + name).c_str(), lstmFrameCost, kernel,
                                          Frame::stereoKernel);
    }

    std::vector<LstmScheduleVariants> sets { portableScheduleVariants() };
    if (lstm::avx2Kernel() != nullptr)
        sets.push_back (avx2ScheduleVariants());
    if (lstm::avx512Kernel() != nullptr)
        sets.push_back (avx512ScheduleVariants());
    for (const auto& set : sets)
        for (int i = 0; i < set.count; ++i)
        {
            const auto* kernel = &set.items[i];
            const std::string name = kernel->name;
            benchmark::RegisterBenchmark (("lstmScheduleMono/" + name).c_str(), lstmFrameCost, kernel, Frame::mono);
            benchmark::RegisterBenchmark (("lstmScheduleStereo/" + name).c_str(), lstmFrameCost, kernel,
                                          Frame::stereoKernel);
        }

    // The whole amplifier stage on the best reference kernel and on the kernel it runs by default.
    const auto* bestReference = lstm::referenceAvx2Kernel() != nullptr ? lstm::referenceAvx2Kernel()
                                                                       : &lstm::referencePortableKernel();
    for (const auto* kernel : { bestReference, &lstm::bestKernel() })
        benchmark::RegisterBenchmark (("ampStageRealTime/" + std::string (kernel->name)).c_str(), ampStageRealTime,
                                      kernel)
            ->Args ({ 256, 1 })
            ->Args ({ 64, 2 })
            ->Args ({ 256, 2 });
    return true;
}();
} // namespace

BENCHMARK (ampClipperCost)->Arg (1)->Arg (2);
// Arguments: plain or fused, channels.
BENCHMARK (toneStackCost)->Args ({ 0, 1 })->Args ({ 1, 1 })->Args ({ 0, 2 })->Args ({ 1, 2 });
