/*
 * Holds one LSTM layer's weights, state and delay histories, and hands them to a kernel as raw
 * pointers. The constructor zeroes everything, packs the weights and prepares a delay of 1.
 * prepare clamps the delay, derives the interpolation weights and history length, then reallocates
 * the histories and resets. Each free function builds a fresh view() per call, so pointers into
 * histories reallocated by prepare are picked up again. After any change to weights, packWeights
 * must run before the packed kernels see it.
 */
#include "dsp/amp/LstmLayer.h"

#include <cmath>

// view() passes only the first history entry's pointer. The kernels reach entry i at i x kHidden
// floats on, which holds only if the vectors carry no padding.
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
    packWeights();
    // A layer that was never prepared would step on empty histories: every layer starts set up for 48 kHz.
    prepare (1.0f);
}

void LstmLayer::prepare (float delaySamples)
{
    // 8 to 384 kHz gives 1 to 8; anything else (or not a number) is held to a sane range.
    float d = delaySamples;
    // The negated comparison also catches not-a-number, which becomes 1.
    if (! (d >= 1.0f))
        d = 1.0f;
    if (d > 16.0f)
        d = 16.0f;

    const float frac = d - std::floor (d);
    weightNewer = 1.0f - frac;
    weightOlder = frac;
    // For d = 2.5 (120 kHz): frac 0.5, both weights 0.5, delayIndex 3 - 1 = 2, so there are three
    // history entries. For d = 2: frac 0, weightNewer 1, delayIndex 2 - 0 = 2.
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
    // This constant 1 multiplies the bias column of the weights, so every reset must restore it.
    inputVector[kColumns - 1] = 1.0f;
    hiddenState.setZero();
    cellState.setZero();
    activations.setZero();
    denseOutput = 0.0f;
}

void LstmLayer::packWeights() noexcept
{
    using namespace lstm;
    for (int column = 0; column < kColumns; ++column)
        for (int gate = 0; gate < 4; ++gate)
            for (int unit = 0; unit < kHidden; ++unit)
            {
                // Halved for the sigmoids (exact: a power of two), as the kernels take tanh of half the sum.
                const float scale = gate < 3 ? 0.5f : 1.0f;
                // Source rows are gate x kHidden + unit, in forget, input, output, candidate
                // order. For example, gate 1 (input) of unit 17 lands in row 80 - 16 + 4 + 1 = 69,
                // in the shared last group.
                packedWeights[column * kGates + packedRow (gate, unit)] = scale
                                                                          * weights (gate * kHidden + unit, column);
            }
}

lstm::View LstmLayer::view() noexcept
{
    return { weights.data(),
             packedWeights,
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
    // Empty or negative runs return without touching any state.
    if (numSamples > 0)
        kernel.run (layer.view(), samples, conditioning, numSamples);
}

void lstmRunStereo (LstmLayer& left, LstmLayer& right, float* leftSamples, float* rightSamples,
                    const float* leftConditioning, const float* rightConditioning, int numSamples,
                    const lstm::Kernel& kernel) noexcept
{
    if (numSamples > 0)
        kernel.runStereo (left.view(), right.view(), leftSamples, rightSamples, leftConditioning, rightConditioning,
                          numSamples);
}

float lstmDelayForSampleRate (double sampleRate) noexcept
{
    // Not-a-number and any rate up to 48 kHz give 1, while 96 kHz gives 2.
    return sampleRate > 48000.0 ? (float) (sampleRate / 48000.0) : 1.0f;
}
