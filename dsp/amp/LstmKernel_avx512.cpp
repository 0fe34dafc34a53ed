// The packed LSTM kernels built for processors with AVX-512 (F, DQ, VL). Only called after the run-time
// check in LstmKernelPortable.cpp. Nothing here includes a library header: no inline function built for
// AVX-512 may reach the linker under a name the portable build shares.
#include "dsp/amp/LstmKernel.h"

#if ! defined(__AVX512F__) || ! defined(__FMA__)
#error "This file must be compiled with -mavx512f -mavx512dq -mavx512vl -mavx2 -mfma"
#endif

namespace
{
#include "dsp/amp/LstmPackedKernelImpl.inl"

// Clamping first, by one minimum and one maximum instruction, measured as fast as clamping last for one side
// and faster for two (147 against 150 ns per stereo step): the late clamp's comparisons and blends cost what
// its shorter chain saves.
using PackedSchedule = Schedule<false, true>;
} // namespace

const lstm::Kernel& lstm::avx512KernelUnchecked() noexcept
{
    static const Kernel kernel = packedKernel<PackedSchedule> ("avx512");
    return kernel;
}
