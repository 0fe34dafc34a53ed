// Cost of the cabinet on its own: the built-in impulse response convolved with each channel at 48 kHz, in the
// host block sizes the whole-chain benchmark uses, mono and stereo. Reports nanoseconds per sample and the
// real-time factor (audio seconds processed per CPU second). BM_CheckImpulseResponseFile times the check
// every reading of a response file goes through, for a plain 320 kB response and for one of the same size
// whose label list holds 40,000 labels claiming 0xFFFFFFFF bytes (refused from its header).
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

// A mono 16-bit WAV of 64 frames at 48 kHz with a spike, then these bytes after its data.
juce::MemoryBlock responseWith (const juce::MemoryBlock& after)
{
    juce::MemoryOutputStream wav;
    wav.write ("RIFF", 4);
    wav.writeInt (36 + 128 + (int) after.getSize());
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    wav.writeShort (1);
    wav.writeShort (1);
    wav.writeInt (48000);
    wav.writeInt (96000);
    wav.writeShort (2);
    wav.writeShort (16);
    wav.write ("data", 4);
    wav.writeInt (128);
    for (int i = 0; i < 64; ++i)
        wav.writeShort (i == 0 ? (short) 16384 : (short) 0);
    wav << after;
    return wav.getMemoryBlock();
}

// Argument: 0 for a plain response padded to 320 kB by a JUNK chunk, 1 for the runaway label list.
void BM_CheckImpulseResponseFile (benchmark::State& state)
{
    constexpr int numLabels = 40000;
    juce::MemoryOutputStream after;
    after.write (state.range (0) == 0 ? "JUNK" : "LIST", 4);
    after.writeInt (4 + numLabels * 8);
    after.write (state.range (0) == 0 ? "junk" : "adtl", 4);
    for (int i = 0; i < numLabels; ++i)
    {
        after.write ("labl", 4);
        after.writeInt (-1);
    }

    juce::TemporaryFile file (".wav");
    const auto bytes = responseWith (after.getMemoryBlock());
    file.getFile().replaceWithData (bytes.getData(), bytes.getSize());
    for (auto _ : state)
        benchmark::DoNotOptimize (CabinetConvolver::findImpulseResponseFault (file.getFile()));
}
} // namespace

BENCHMARK (BM_CheckImpulseResponseFile)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Cabinet)->ArgsProduct ({ { 1, 2 }, { 64, 256, 1024 } })->Unit (benchmark::kMicrosecond);
