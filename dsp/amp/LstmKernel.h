#pragma once

// The LSTM step is compiled for several instruction sets and chosen at run time. The builds see the layer
// only through this plain view: a translation unit built for a wider instruction set must not include any
// header with Eigen members, because Eigen sizes and aligns its types by the instruction set it is
// compiled for, and a class laid out differently in two translation units breaks the program.

namespace lstm
{
constexpr int kInputs = 2; // sample, conditioning
constexpr int kHidden = 20;
constexpr int kGates = 4 * kHidden;             // forget, input, output, candidate
constexpr int kColumns = kInputs + kHidden + 1; // inputs, previous hidden state, constant 1 (bias)

// The packed weights the vector kernels read: per column, the 80 gate rows as five groups of 16 with the
// four gates of one unit in the same lane of different groups (groups 0-3 are forget, input, output and
// candidate of units 0-15; group 4 holds the four gates of units 16-19 side by side), so that the cell
// update needs no shuffles. The sigmoid rows are halved: sigmoid(x) = (1 + tanh(x / 2)) / 2, and every
// activation is then one tanh.
constexpr int kGroupWidth = 16;
constexpr int kGroups = kGates / kGroupWidth;
constexpr int kPackedFloats = kColumns * kGates;
constexpr int kWideUnits = 16; // units whose gates fill whole groups

constexpr int packedRow (int gate, int unit) noexcept
{
    return unit < kWideUnits ? gate * kGroupWidth + unit
                             : kGates - 4 * (kHidden - kWideUnits) + gate * (kHidden - kWideUnits) + unit - kWideUnits;
}

// Raw storage of one layer (see LstmLayer for the meaning of each part).
struct View
{
    const float* weights;       // kGates x kColumns, column-major, 32-byte aligned
    const float* packedWeights; // kPackedFloats in the layout above, 64-byte aligned
    float* inputVector;         // kColumns, 32-byte aligned
    float* gates;               // kGates, 32-byte aligned
    float* activations;         // kGates: sigmoid of forget/input/output, tanh of candidate; 32-byte aligned
    float* cellState;           // kHidden
    float* hiddenState;         // kHidden
    float* cellHistory;         // (delayIndex + 1) x kHidden
    float* hiddenHistory;       // (delayIndex + 1) x kHidden
    const float* denseWeights;  // kHidden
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
    // The same for both stereo sides at once, each with its own state and conditioning. The two layers
    // must hold the same weights: the left one's are read for both.
    void (*runStereo) (const View& left, const View& right, float* leftSamples, float* rightSamples,
                       const float* leftConditioning, const float* rightConditioning, int numSamples) noexcept;
};

// The kernels built from the packed weights, for any processor and for AVX2/FMA and AVX-512.
const Kernel& portableKernel() noexcept;
// Null when the processor (or the operating system) lacks AVX2 and FMA.
const Kernel* avx2Kernel() noexcept;
// Null when the processor (or the operating system) lacks AVX-512 (F, DQ, VL) next to AVX2 and FMA.
const Kernel* avx512Kernel() noexcept;
// The fastest kernel this processor runs.
const Kernel& bestKernel() noexcept;

// The earlier kernels on the layer's own weights (Eigen column products, exp-based sigmoids), kept as the
// reference the others are measured and checked against. Their stereo run is two mono runs.
const Kernel& referencePortableKernel() noexcept;
const Kernel* referenceAvx2Kernel() noexcept;

// Every kernel this processor runs: the references first, then the packed ones from portable to widest.
struct KernelList
{
    const Kernel* items[5];
    int count;

    const Kernel* const* begin() const noexcept { return items; }
    const Kernel* const* end() const noexcept { return items + count; }
};
const KernelList& availableKernels() noexcept;

// Defined in the wide translation units; only called after the processor check.
const Kernel& avx2KernelUnchecked() noexcept;
const Kernel& referenceAvx2KernelUnchecked() noexcept;
const Kernel& avx512KernelUnchecked() noexcept;
} // namespace lstm
