// The LSTM kernels built for any x86-64 (or other) processor, and the run-time choice between builds.
#include "dsp/amp/LstmKernel.h"

#include <Eigen/Core>

namespace
{
#include "dsp/amp/LstmKernelImpl.inl"
#include "dsp/amp/LstmPackedKernelImpl.inl"

// Queries the GCC/Clang CPU builtins at run time. AVX-512 is reported only together with AVX2 and
// FMA, the same set the wide translation units are compiled with. On other compilers or
// architectures it reports false, so only the two portable kernels are offered.
bool processorHas (bool avx512) noexcept
{
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    if (! avx512)
        return avx2;
    return avx2 && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
           && __builtin_cpu_supports ("avx512vl");
#else
    (void) avx512;
    return false;
#endif
}

using PortableSchedule = Schedule<true, true>;
} // namespace

namespace lstm
{
const Kernel& portableKernel() noexcept
{
    static const Kernel kernel = packedKernel<PortableSchedule> ("portable");
    return kernel;
}

const Kernel* avx2Kernel() noexcept
{
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    // The check runs once, in the thread-safe initialisation of the static. The unchecked
    // accessor, whose code needs AVX2, is reached only when the processor passed.
    static const Kernel* const kernel = processorHas (false) ? &avx2KernelUnchecked() : nullptr;
    return kernel;
#else
    return nullptr;
#endif
}

const Kernel* avx512Kernel() noexcept
{
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    static const Kernel* const kernel = processorHas (true) ? &avx512KernelUnchecked() : nullptr;
    return kernel;
#else
    return nullptr;
#endif
}

const Kernel& bestKernel() noexcept
{
    // The choice is fixed by the first call: the widest build the processor passed, else the
    // portable packed kernel.
    static const Kernel& kernel = avx512Kernel() != nullptr ? *avx512Kernel()
                                  : avx2Kernel() != nullptr ? *avx2Kernel()
                                                            : portableKernel();
    return kernel;
}

const Kernel& referencePortableKernel() noexcept
{
    static const Kernel kernel { "reference portable", stepEntry, denseEntry, runEntry, stereoEntry };
    return kernel;
}

const Kernel* referenceAvx2Kernel() noexcept
{
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    static const Kernel* const kernel = processorHas (false) ? &referenceAvx2KernelUnchecked() : nullptr;
    return kernel;
#else
    return nullptr;
#endif
}

const KernelList& availableKernels() noexcept
{
    static const KernelList list = []
    {
        KernelList l {};
        // The two portable kernels are never null, so count ends between 2 and 5. Null entries for
        // builds the processor cannot run are skipped, which keeps the remaining kernels in order.
        for (const Kernel* k :
             { &referencePortableKernel(), referenceAvx2Kernel(), &portableKernel(), avx2Kernel(), avx512Kernel() })
            if (k != nullptr)
                l.items[l.count++] = k;
        return l;
    }();
    return list;
}
} // namespace lstm
