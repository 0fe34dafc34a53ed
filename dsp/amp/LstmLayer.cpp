#include "dsp/amp/LstmLayer.h"

#include <cmath>

static_assert (sizeof (LstmLayer::HiddenVector) == LstmLayer::kHidden * sizeof (float),
               "history entries must be contiguous for the kernels");

LstmLayer::LstmLayer()
{
    weights.setZero();
    inputVector.setZero();
    gates.setZero();
    activations.setZero();
    cellState.setZero();
    hiddenState.setZero();
    denseWeights.setZero();
    // A layer that was never prepared would step on empty histories: every layer starts set up for 48 kHz.
    prepare (1.0f);
}

void LstmLayer::prepare (float delaySamples)
{
    // 8 to 384 kHz gives 1 to 8; anything else (or not a number) is held to a sane range.
    float d = delaySamples;
    if (! (d >= 1.0f))
        d = 1.0f;
    if (d > 16.0f)
        d = 16.0f;

    const float frac = d - std::floor (d);
    weightNewer = 1.0f - frac;
    weightOlder = frac;
    delayIndex = (int) (std::ceil (d) - std::ceil (frac));

    cellHistory.assign ((size_t) delayIndex + 1, HiddenVector::Zero());
    hiddenHistory.assign ((size_t) delayIndex + 1, HiddenVector::Zero());
    reset();
}

void LstmLayer::reset() noexcept
{
    for (auto& entry : cellHistory)
        entry.setZero();
    for (auto& entry : hiddenHistory)
        entry.setZero();
    inputVector.setZero();
    inputVector[kColumns - 1] = 1.0f;
    hiddenState.setZero();
    cellState.setZero();
    activations.setZero();
    denseOutput = 0.0f;
}

lstm::View LstmLayer::view() noexcept
{
    return { weights.data(),
             inputVector.data(),
             gates.data(),
             activations.data(),
             cellState.data(),
             hiddenState.data(),
             cellHistory.data()->data(),
             hiddenHistory.data()->data(),
             denseWeights.data(),
             denseBias,
             &denseOutput,
             delayIndex,
             weightNewer,
             weightOlder };
}

void lstmStep (LstmLayer& layer, float sample, float conditioning, const lstm::Kernel& kernel) noexcept
{
    kernel.step (layer.view(), sample, conditioning);
}

float denseForward (LstmLayer& layer, const lstm::Kernel& kernel) noexcept
{
    return kernel.dense (layer.view());
}

void lstmRun (LstmLayer& layer, float* samples, const float* conditioning, int numSamples,
              const lstm::Kernel& kernel) noexcept
{
    if (numSamples > 0)
        kernel.run (layer.view(), samples, conditioning, numSamples);
}

float lstmDelayForSampleRate (double sampleRate) noexcept
{
    return sampleRate > 48000.0 ? (float) (sampleRate / 48000.0) : 1.0f;
}
