#pragma once

// One stage on its own: bound to the processor's real parameter layout, given settings, and fed audio in
// blocks the way the processor feeds it. Shared by the stage tests and the stage benchmarks.
#include "ParameterTreeHost.h"
#include "TestHelpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

// A stage bound to a parameter tree of its own, given the settings, then set up for the rate and reset, as
// the processor does before playback.
template <typename Stage>
struct BoundStage
{
    explicit BoundStage (double sampleRate = 48000.0, ParameterSettings settings = {})
        : BoundStage (settings)
    {
        stage.prepare (sampleRate);
        stage.reset();
    }

    // Bound and given the settings only, for stages whose set-up takes more than the rate: the caller
    // prepares it.
    explicit BoundStage (ParameterSettings settings)
    {
        stage.bindParameters (params.tree());
        params.set (settings);
    }

    ParameterTreeHost params;
    Stage stage;
};

// Hands process (channels, numSamples) the signal in consecutive blocks of up to blockSize samples.
template <typename Process>
void runInBlocks (std::vector<float>& samples, int blockSize, Process&& process)
{
    for (size_t start = 0; start < samples.size(); start += (size_t) blockSize)
    {
        float* channels[] = { samples.data() + start };
        process (channels, (int) std::min ((size_t) blockSize, samples.size() - start));
    }
}

// The same for two channels of equal length.
template <typename Process>
void runInBlocks (std::vector<float>& left, std::vector<float>& right, int blockSize, Process&& process)
{
    for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
    {
        float* channels[] = { left.data() + start, right.data() + start };
        process (channels, (int) std::min ((size_t) blockSize, left.size() - start));
    }
}

// One channel through a stage whose process takes (channels, numSamples, numChannels), in blocks.
template <typename Stage>
void processMono (Stage& stage, std::vector<float>& samples, int blockSize)
{
    runInBlocks (samples, blockSize, [&] (float* const* channels, int n) { stage.process (channels, n, 1); });
}

// A block of no samples: how such a stage takes up a parameter change without processing audio.
template <typename Stage>
void processEmptyBlock (Stage& stage)
{
    float* channels[] = { nullptr };
    stage.process (channels, 0, 1);
}

// Whether process (channels, numSamples) leaves both channels finite on a block of seeded noise (one sample
// longer than the block, so an empty block still has memory behind it).
template <typename Process>
bool keepsNoiseFinite (int numSamples, unsigned seed, Process&& process)
{
    auto left = torva::test::noise (numSamples + 1, seed), right = left;
    float* channels[] = { left.data(), right.data() };
    process (channels, numSamples);
    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (left[(size_t) i]) || ! std::isfinite (right[(size_t) i]))
            return false;
    return true;
}
