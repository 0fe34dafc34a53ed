// The LSTM kernels built for processors with AVX2 and FMA. Only called after the run-time check in
// LstmKernelPortable.cpp.
//
// Eigen is included here under another namespace name: its inline functions and templates compiled with
// AVX2 must not share symbol names with the portable build, or the linker could keep the AVX2 copy for
// every caller and the program would fault on older processors.
#include "dsp/amp/LstmKernel.h"

#if ! defined(__AVX2__) || ! defined(__FMA__)
#error "This file must be compiled with -mavx2 -mfma"
#endif

#ifdef EIGEN_CORE_H
#error "Eigen was already included with the portable instruction set"
#endif

#define Eigen TorvaEigenAvx2
// Whole unrolling of the fixed-size gate loops measured a few per cent faster here.
#define EIGEN_UNROLLING_LIMIT 2000
#include <Eigen/Core>

namespace
{
#include "dsp/amp/LstmKernelImpl.inl"
#include "dsp/amp/LstmPackedKernelImpl.inl"

// Clamping first, by one minimum and one maximum instruction, measured faster than clamping last (81 against
// 84 ns per step).
using PackedSchedule = Schedule<false, true>;
// Two registers per group: the stereo step's twenty sums do not fit in sixteen registers, and it measured
// slower than two mono runs (195 against 160 ns per frame).
constexpr bool kStereoStep = false;
} // namespace

const lstm::Kernel& lstm::avx2KernelUnchecked() noexcept
{
    static const Kernel kernel = packedKernel<PackedSchedule, kStereoStep> ("avx2+fma");
    return kernel;
}

const lstm::Kernel& lstm::referenceAvx2KernelUnchecked() noexcept
{
    static const Kernel kernel { "reference avx2+fma", stepEntry, denseEntry, runEntry, stereoEntry };
    return kernel;
}
