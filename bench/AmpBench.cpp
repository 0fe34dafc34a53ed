// Cost of the neural amplifier: nanoseconds per frame of the LSTM for every kernel this processor runs
// (the reference kernels and the packed ones), mono, stereo as two mono runs and through the stereo run; the
// packed kernel's schedule steps; and the real-time factor of the whole amplifier stage at 48 kHz. Compare
// them within one run, interleaved:
//   torva_bench --benchmark_filter='lstm|ampStage' --benchmark_enable_random_interleaving=true
//               --benchmark_repetitions=10
// and take each one's minimum.
#include "bench/BenchSupport.h"
#include "bench/LstmScheduleVariants.h"

#include "dsp/amp/ZkAmp.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kBlock = 256;
constexpr double kSampleRate = 48000.0;

// A model as the amplifier loads it, its two layers fed a fresh stretch of guitar-like signal per block.
struct LstmFixture
{
    LstmFixture()
    {
        for (auto& side : sides)
            side.resize ((size_t) kBlock);
    }

    void nextBlock()
    {
        float* channels[] = { sides[0].data(), sides[1].data() };
        feed.fill (channels, 2, kBlock);
    }

    std::unique_ptr<ZkAmp> amp = std::make_unique<ZkAmp>();
    LstmLayer& left = amp->models[0].layers[0];
    LstmLayer& right = amp->models[0].layers[1];
    const std::vector<float> conditioning = std::vector<float> ((size_t) kBlock, 0.5f);
    std::vector<float> sides[2];
    GuitarFeed feed;
};

enum class Frame
{
    mono,          // one side
    stereoAsMono,  // both sides, one mono run after the other
    stereoKernel   // both sides through the kernel's stereo run
};

void runFrame (LstmFixture& f, const lstm::Kernel& kernel, Frame frame)
{
    const float* c = f.conditioning.data();
    if (frame == Frame::stereoKernel)
    {
        lstmRunStereo (f.left, f.right, f.sides[0].data(), f.sides[1].data(), c, c, kBlock, kernel);
        return;
    }
    lstmRun (f.left, f.sides[0].data(), c, kBlock, kernel);
    if (frame == Frame::stereoAsMono)
        lstmRun (f.right, f.sides[1].data(), c, kBlock, kernel);
}

void lstmFrameCost (benchmark::State& state, const lstm::Kernel* kernel, Frame frame)
{
    LstmFixture f;
    juce::ScopedNoDenormals noDenormals; // as in processBlock
    for (int done = 0; done < (int) kSampleRate; done += kBlock) // warm-up: one second
    {
        f.nextBlock();
        runFrame (f, *kernel, frame);
    }

    for (auto _ : state)
    {
        f.nextBlock();
        runFrame (f, *kernel, frame);
        benchmark::DoNotOptimize (f.sides[0].data());
        benchmark::DoNotOptimize (f.sides[1].data());
    }
    state.SetLabel (kernel->name);
    // Per frame: one sample of each side processed.
    state.counters["ns_per_frame"] = benchmark::Counter ((double) kBlock * 1.0e-9, benchmark::Counter::kIsIterationInvariantRate
                                                                                    | benchmark::Counter::kInvert);
}

// Arguments: block size, channels.
void ampStageRealTime (benchmark::State& state, const lstm::Kernel* kernel)
{
    const int blockSize = (int) state.range (0);
    const int numChannels = (int) state.range (1);

    auto amp = std::make_unique<ZkAmp>();
    for (auto& model : amp->models)
        model.setKernel (*kernel);
    amp->prepare (kSampleRate);
    amp->reset (true);

    juce::AudioBuffer<float> buffer (2, blockSize);
    GuitarFeed feed;
    juce::ScopedNoDenormals noDenormals; // as in processBlock
    for (int done = 0; done < (int) kSampleRate; done += blockSize) // warm-up: one second
    {
        feed.fill (buffer.getArrayOfWritePointers(), numChannels, blockSize);
        amp->process (buffer.getArrayOfWritePointers(), blockSize, numChannels);
    }

    for (auto _ : state)
    {
        feed.fill (buffer.getArrayOfWritePointers(), numChannels, blockSize);
        amp->process (buffer.getArrayOfWritePointers(), blockSize, numChannels);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetLabel (kernel->name);
    reportThroughput (state, (double) state.iterations() * blockSize, kSampleRate);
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
        benchmark::RegisterBenchmark (("lstmStereoAsTwoMono/" + name).c_str(), lstmFrameCost, kernel, Frame::stereoAsMono);
        if (name.rfind ("reference", 0) != 0)
            benchmark::RegisterBenchmark (("lstmStereoKernel/" + name).c_str(), lstmFrameCost, kernel, Frame::stereoKernel);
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
            benchmark::RegisterBenchmark (("lstmScheduleStereo/" + name).c_str(), lstmFrameCost, kernel, Frame::stereoKernel);
        }

    // The whole amplifier stage on the best reference kernel and on the kernel it runs by default.
    const auto* bestReference = lstm::referenceAvx2Kernel() != nullptr ? lstm::referenceAvx2Kernel()
                                                                       : &lstm::referencePortableKernel();
    for (const auto* kernel : { bestReference, &lstm::bestKernel() })
        benchmark::RegisterBenchmark (("ampStageRealTime/" + std::string (kernel->name)).c_str(), ampStageRealTime, kernel)
            ->Args ({ 256, 1 })
            ->Args ({ 64, 2 })
            ->Args ({ 256, 2 });
    return true;
}();
} // namespace
