// The packed LSTM kernels built for processors with AVX-512 (F, DQ, VL). Only called after the run-time
// check in LstmKernelPortable.cpp. Nothing here includes a library header: no inline function built for
// AVX-512 may reach the linker under a name the portable build shares.
#include "dsp/amp/LstmKernel.h"

#if !defined(__AVX512F__) || !defined(__FMA__)
#error "This file must be compiled with -mavx512f -mavx512dq -mavx512vl -mavx2 -mfma"
#endif

namespace
{
#include "dsp/amp/LstmPackedKernelImpl.inl"

// One register per group and 32 of them: the mono step splits the recurrent sum in two to halve its chain
// of dependent multiply-adds; two sides already overlap their chains.
constexpr unsigned kMonoPartials = 2;
constexpr unsigned kStereoPartials = 1;
constexpr bool kGroupsOuter = false;
} // namespace

const lstm::Kernel& lstm::avx512KernelUnchecked() noexcept
{
    static const Kernel kernel { "avx512", packedStepEntry<kMonoPartials, kGroupsOuter>, packedDenseEntry,
                                 packedRunEntry<kMonoPartials, kGroupsOuter>, packedStereoEntry<kStereoPartials, kGroupsOuter> };
    return kernel;
}
