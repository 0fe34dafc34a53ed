#pragma once

#include "dsp/amp/LstmLayer.h"
#include "dsp/common/AudioHandOff.h"
#include "dsp/filters/BiquadFilter.h"
#include "dsp/filters/DiodeClipper.h"

#include <array>
#include <cstddef>

// One neural amplifier channel: the asymmetric diode clipper that shapes what the network sees, the LSTM
// (one layer per stereo side, same weights) conditioned on the channel's gain, and a 20 Hz high-pass after it.
class RnnAmpModel
{
public:
    // Linear ramp of the conditioning value towards its target; countdown samples remain.
    struct ConditioningSmoother
    {
        float samplesPerMs = 48.0f;
        int countdown = 7200;
        float target = 0.0f;
        float current = 0.0f;
    };

    RnnAmpModel();

    // Not concurrent with process(): rate-dependent set-up of every part (allocates the LSTM histories).
    void prepare (double sampleRate);
    // Called from the audio thread or while audio is stopped. Settles the conditioning on its target and
    // clears the clippers; with resetModels also the LSTM state and the post filters.
    void reset (bool resetModels) noexcept;

    // Any thread, lock-free: a new conditioning target. The next block starts a full 150 ms ramp towards it
    // from the value reached so far (on both sides).
    void setConditioningTarget (float value) noexcept;

    // In place, at most two channels (the stereo sides).
    void process (float* const* channels, int numSamples, int numChannels) noexcept;
    // process() without its last part, the high-pass (postFilters), for an owner that runs it in a loop of its
    // own.
    void processUpToHighPass (float* const* channels, int numSamples, int numChannels) noexcept;
    // The first part of process(): the clippers in front of the network, in place, on the first `sides` channels
    // (public for its benchmark).
    void clip (float* const* channels, int numSamples, int sides) noexcept;

    // Which build of the LSTM step runs (benchmarks compare them); the fastest one by default.
    void setKernel (const lstm::Kernel& k) noexcept { kernel = &k; }
    const lstm::Kernel& getKernel() const noexcept { return *kernel; }

    std::array<LstmLayer, 2> layers;
    int conditioningCount = 1;
    std::array<ConditioningSmoother, 2> conditioning;
    std::array<BiquadFilter, 2> postFilters;
    std::array<DiodeClipper, 2> clippers;
    const float negativeGain; // +0.7 dB on the negative half before the clipper
    const float clipGain;     // -0.35 dB after it

private:
    void applyPendingConditioning() noexcept;
    void clipChannel (int side, float* samples, int numSamples) noexcept;
    // The conditioning ramp of one side, a value per sample.
    void nextConditioningValues (int side, float* values, int numValues) noexcept;
    void runNetwork (int side, float* samples, int numSamples) noexcept;
    void runNetworkStereo (float* left, float* right, int numSamples) noexcept;

    // Conditioning values are made on the stack this many at a time.
    static constexpr int kConditioningPiece = 256;

    // Every target set counts, also a repeated one: each starts a new ramp.
    HandOff<float> pendingConditioning;
    const lstm::Kernel* kernel;
};

// Reads a model file (state dictionary of a PyTorch LSTM(2, 20) + Linear(20, 1)) into both layers, in the
// internal gate order with the two biases folded into the bias column, then resets the layers.
// Throws std::runtime_error naming the JSON pointer when the text is not JSON or an array is missing, has
// another shape or holds something that is not a finite number; the model is left unchanged then.
void loadRnnModel (RnnAmpModel& model, const char* jsonText, std::size_t numBytes);
// The same for zero-terminated text.
void loadRnnModel (RnnAmpModel& model, const char* jsonText);
