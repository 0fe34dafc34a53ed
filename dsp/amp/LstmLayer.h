#pragma once

#include "dsp/amp/LstmKernel.h"

#include <Eigen/Core>

#include <vector>

// One stereo side of one neural amplifier model: a single LSTM layer of 20 units on two inputs (sample,
// conditioning) and a dense unit on its hidden state. Above 48 kHz, the rate the models were trained at,
// the recurrence is fed a state delayed (and interpolated) by fs/48000 samples so that it evolves at the
// trained pace.
//
// The Eigen members are unaligned types placed on 32-byte boundaries: their layout is then the same in
// every translation unit whatever instruction set Eigen was compiled for (the step is also built for AVX2).
struct LstmLayer
{
    static constexpr int kHidden = lstm::kHidden;
    static constexpr int kGates = lstm::kGates;
    static constexpr int kColumns = lstm::kColumns;

    using WeightMatrix = Eigen::Matrix<float, kGates, kColumns, Eigen::ColMajor | Eigen::DontAlign>;
    using InputVector = Eigen::Matrix<float, kColumns, 1, Eigen::DontAlign>;
    using GateVector = Eigen::Matrix<float, kGates, 1, Eigen::DontAlign>;
    using HiddenVector = Eigen::Matrix<float, kHidden, 1, Eigen::DontAlign>;

    // Zero weights, prepared for 48 kHz: usable (it outputs 0) before any model is loaded.
    LstmLayer();

    // delaySamples = fs / 48000 above 48 kHz, 1 otherwise. Sizes the histories (allocates) and resets.
    void prepare (float delaySamples);
    // Clears every state and history entry; the weights stay.
    void reset() noexcept;
    // Copies weights (and nothing else) into packedWeights: call it after every change of the weights.
    void packWeights() noexcept;

    lstm::View view() noexcept;

    // Columns: sample, conditioning, previous hidden state (20), bias. Rows in the internal gate order
    // forget (20), input (20), output (20), candidate (20).
    alignas (32) WeightMatrix weights;
    alignas (32) InputVector inputVector;
    // The weights in the layout of the packed kernels (see lstm::packedRow).
    alignas (64) float packedWeights[lstm::kPackedFloats];
    // Scratch of the reference kernels: the gate sums and the activated gates in the same order (sigmoid
    // of forget, input and output, tanh of the candidate). The packed kernels keep them in registers.
    alignas (32) GateVector gates;
    alignas (32) GateVector activations;
    alignas (32) HiddenVector cellState;
    alignas (32) HiddenVector hiddenState;
    alignas (32) HiddenVector denseWeights;
    float denseBias = 0.0f;
    float denseOutput = 0.0f;

    // New states are written at delayIndex; the interpolation reads entries 1 (newer) and 0 (older).
    std::vector<HiddenVector> cellHistory;
    std::vector<HiddenVector> hiddenHistory;
    int delayIndex = 0;
    float weightNewer = 1.0f;
    float weightOlder = 0.0f;

    auto forgetGate() const noexcept { return activations.segment<kHidden> (0); }
    auto inputGate() const noexcept { return activations.segment<kHidden> (kHidden); }
    auto outputGate() const noexcept { return activations.segment<kHidden> (2 * kHidden); }
    auto candidate() const noexcept { return activations.segment<kHidden> (3 * kHidden); }
};

// One time step with the fastest kernel this processor runs (the portable one when asked).
void lstmStep (LstmLayer& layer, float sample, float conditioning,
               const lstm::Kernel& kernel = lstm::bestKernel()) noexcept;

// Dense unit: denseOutput = denseWeights . (freshly computed hidden state) + denseBias. At 48 kHz and below
// the fresh state is hiddenState itself; above, hiddenState is the delayed state fed back to the recurrence,
// while the output must follow the current input.
float denseForward (LstmLayer& layer, const lstm::Kernel& kernel = lstm::bestKernel()) noexcept;

// In place over a run of samples: sample = sample + dense(step(sample, conditioning[i])).
void lstmRun (LstmLayer& layer, float* samples, const float* conditioning, int numSamples,
              const lstm::Kernel& kernel = lstm::bestKernel()) noexcept;

// Both stereo sides over a run of samples, each in place with its own conditioning; each side's result equals
// lstmRun on it. The two layers must hold the same weights: the left one's are read for both.
void lstmRunStereo (LstmLayer& left, LstmLayer& right, float* leftSamples, float* rightSamples,
                    const float* leftConditioning, const float* rightConditioning, int numSamples,
                    const lstm::Kernel& kernel = lstm::bestKernel()) noexcept;

// The delay fs/48000 for rates above 48 kHz, else 1.
float lstmDelayForSampleRate (double sampleRate) noexcept;
