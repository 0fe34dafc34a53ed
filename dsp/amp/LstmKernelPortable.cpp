// The LSTM kernels built for any x86-64 (or other) processor, and the run-time choice between builds.
#include "dsp/amp/LstmKernel.h"

#include <Eigen/Core>

namespace
{
#include "dsp/amp/LstmKernelImpl.inl"

bool processorHasAvx2AndFma() noexcept
{
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}
} // namespace

namespace lstm
{
const Kernel& portableKernel() noexcept
{
    static const Kernel kernel { "portable", stepEntry, denseEntry, runEntry };
    return kernel;
}

const Kernel* avx2Kernel() noexcept
{
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    static const Kernel* const kernel = processorHasAvx2AndFma() ? &avx2KernelUnchecked() : nullptr;
    return kernel;
#else
    return nullptr;
#endif
}

const Kernel& bestKernel() noexcept
{
    static const Kernel& kernel = avx2Kernel() != nullptr ? *avx2Kernel() : portableKernel();
    return kernel;
}
} // namespace lstm
