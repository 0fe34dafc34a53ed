// JUCE plans FFTW's transforms with FFTW_ESTIMATE | FFTW_UNALIGNED only, and for most of the sizes the cabinet
// convolution uses, FFTW then picks plans that allocate and free a scratch buffer in every execution: on the
// audio thread. The link wraps JUCE's FFTW calls (-Wl,--wrap, see CMakeLists.txt) so that:
//  - every plan is made with FFTW_NO_BUFFERING as well, which keeps the work inside the arrays JUCE hands over;
//  - the in-place inverse real transform, which still buffers at some sizes (2^10, 2^14) when it must allow
//    unaligned arrays, is planned for aligned arrays as JUCE's always are, with the unaligned plan kept beside
//    it for an array that is not: correct results whatever the array, no heap on the usual path.
// Planning happens where JUCE creates its FFT objects (the convolution's loader, never the audio thread), under
// JUCE's own planning lock. FFTW's planner keeps memory of its own until fftwf_cleanup(): it is released when the
// plug-in is unloaded (or the program ends) with no plan left, so a host that unloads us loses nothing.
#if JUCE_DSP_USE_STATIC_FFTW

#include <fftw3.h>

#include <array>
#include <atomic>

extern "C"
{
    fftwf_plan __real_fftwf_plan_dft_1d (int n, fftwf_complex* in, fftwf_complex* out, int sign, unsigned flags);
    fftwf_plan __real_fftwf_plan_dft_r2c_1d (int n, float* in, fftwf_complex* out, unsigned flags);
    fftwf_plan __real_fftwf_plan_dft_c2r_1d (int n, fftwf_complex* in, float* out, unsigned flags);
    void __real_fftwf_execute_dft_c2r (fftwf_plan plan, fftwf_complex* in, float* out);
    void __real_fftwf_destroy_plan (fftwf_plan plan);
}

namespace
{
// Aligned inverse plans and their unaligned twins. Written under JUCE's planning lock; read by executions on
// any thread, so each slot publishes its twin before its key.
struct AlignedInversePlan
{
    std::atomic<fftwf_plan> aligned { nullptr };
    std::atomic<fftwf_plan> unaligned { nullptr };
};

std::array<AlignedInversePlan, 64> alignedInversePlans;

// Plans handed to JUCE and not destroyed yet.
std::atomic<int> livePlans { 0 };

fftwf_plan counted (fftwf_plan plan)
{
    if (plan != nullptr)
        ++livePlans;
    return plan;
}

struct PlannerMemoryRelease
{
    ~PlannerMemoryRelease()
    {
        if (livePlans.load() == 0)
            fftwf_cleanup();
    }
};

const PlannerMemoryRelease plannerMemoryRelease;

AlignedInversePlan* findAlignedInversePlan (fftwf_plan plan)
{
    for (auto& slot : alignedInversePlans)
        if (slot.aligned.load (std::memory_order_acquire) == plan)
            return &slot;
    return nullptr;
}

bool isAligned (const void* pointer)
{
    return fftwf_alignment_of (static_cast<float*> (const_cast<void*> (pointer))) == 0;
}

constexpr unsigned unbuffered (unsigned flags)
{
    return flags | FFTW_NO_BUFFERING;
}
} // namespace

extern "C"
{
    // A size FFTW can only do with a buffer still gets a plan: a missing plan would crash JUCE's FFT.
    fftwf_plan __wrap_fftwf_plan_dft_1d (int n, fftwf_complex* in, fftwf_complex* out, int sign, unsigned flags)
    {
        if (auto* plan = __real_fftwf_plan_dft_1d (n, in, out, sign, unbuffered (flags)))
            return counted (plan);
        return counted (__real_fftwf_plan_dft_1d (n, in, out, sign, flags));
    }

    fftwf_plan __wrap_fftwf_plan_dft_r2c_1d (int n, float* in, fftwf_complex* out, unsigned flags)
    {
        if (auto* plan = __real_fftwf_plan_dft_r2c_1d (n, in, out, unbuffered (flags)))
            return counted (plan);
        return counted (__real_fftwf_plan_dft_r2c_1d (n, in, out, flags));
    }

    fftwf_plan __wrap_fftwf_plan_dft_c2r_1d (int n, fftwf_complex* in, float* out, unsigned flags)
    {
        auto* unalignedPlan = __real_fftwf_plan_dft_c2r_1d (n, in, out, unbuffered (flags));
        if (unalignedPlan == nullptr)
            return counted (__real_fftwf_plan_dft_c2r_1d (n, in, out, flags));

        if (! isAligned (in) || ! isAligned (out))
            return counted (unalignedPlan);

        auto* alignedPlan = __real_fftwf_plan_dft_c2r_1d (n, in, out, unbuffered (flags) & ~FFTW_UNALIGNED);
        auto* slot = findAlignedInversePlan (nullptr);
        if (alignedPlan == nullptr || slot == nullptr)
        {
            if (alignedPlan != nullptr)
                __real_fftwf_destroy_plan (alignedPlan);
            return counted (unalignedPlan);
        }
        slot->unaligned.store (unalignedPlan, std::memory_order_relaxed);
        slot->aligned.store (alignedPlan, std::memory_order_release);
        return counted (alignedPlan);
    }

    void __wrap_fftwf_execute_dft_c2r (fftwf_plan plan, fftwf_complex* in, float* out)
    {
        if (! isAligned (in) || ! isAligned (out))
            if (auto* slot = findAlignedInversePlan (plan))
                plan = slot->unaligned.load (std::memory_order_relaxed);
        __real_fftwf_execute_dft_c2r (plan, in, out);
    }

    void __wrap_fftwf_destroy_plan (fftwf_plan plan)
    {
        if (plan == nullptr)
            return;
        --livePlans;
        if (auto* slot = findAlignedInversePlan (plan))
        {
            __real_fftwf_destroy_plan (slot->unaligned.load (std::memory_order_relaxed));
            slot->aligned.store (nullptr, std::memory_order_release);
        }
        __real_fftwf_destroy_plan (plan);
    }
}

#endif
