#pragma once

// The LSTM step is compiled twice, portable and for AVX2/FMA processors, and chosen at run time. The
// two builds see the layer only through this plain view: the AVX2 translation unit must not include any
// header with Eigen members, because Eigen sizes and aligns its types by the instruction set it is
// compiled for, and a class laid out differently in two translation units breaks the program.

namespace lstm
{
constexpr int kInputs = 2;                     // sample, conditioning
constexpr int kHidden = 20;
constexpr int kGates = 4 * kHidden;            // forget, input, output, candidate
constexpr int kColumns = kInputs + kHidden + 1; // inputs, previous hidden state, constant 1 (bias)

// Raw storage of one layer (see LstmLayer for the meaning of each part).
struct View
{
    const float* weights;     // kGates x kColumns, column-major, 32-byte aligned
    float* inputVector;       // kColumns, 32-byte aligned
    float* gates;             // kGates, 32-byte aligned
    float* activations;       // kGates: sigmoid of forget/input/output, tanh of candidate; 32-byte aligned
    float* cellState;         // kHidden
    float* hiddenState;       // kHidden
    float* cellHistory;       // (delayIndex + 1) x kHidden
    float* hiddenHistory;     // (delayIndex + 1) x kHidden
    const float* denseWeights; // kHidden
    float denseBias;
    float* denseOutput;
    int delayIndex;
    float weightNewer;
    float weightOlder;
};

struct Kernel
{
    const char* name;
    // One time step: leaves the delayed state in cellState/hiddenState (and inputVector) and the freshly
    // computed one in the last history entry.
    void (*step) (const View&, float sample, float conditioning) noexcept;
    // The dense unit on the freshly computed hidden state.
    float (*dense) (const View&) noexcept;
    // A run of samples in place: step, dense unit, sample += dense output, with one conditioning value
    // per sample.
    void (*run) (const View&, float* samples, const float* conditioning, int numSamples) noexcept;
};

const Kernel& portableKernel() noexcept;
// Null when the processor (or the operating system) lacks AVX2 and FMA.
const Kernel* avx2Kernel() noexcept;
// The fastest kernel this processor runs.
const Kernel& bestKernel() noexcept;

// Defined in the AVX2 translation unit; only called after the processor check.
const Kernel& avx2KernelUnchecked() noexcept;
} // namespace lstm
