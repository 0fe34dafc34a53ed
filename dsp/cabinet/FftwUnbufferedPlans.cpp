// JUCE plans FFTW's transforms with FFTW_ESTIMATE | FFTW_UNALIGNED only, and for most of the sizes the cabinet
// convolution uses, FFTW then picks plans that allocate and free a scratch buffer in every execution: on the
// audio thread. The link wraps JUCE's FFTW calls (-Wl,--wrap, see CMakeLists.txt) so that:
//  - every plan is made with FFTW_NO_BUFFERING as well, which keeps the work inside the arrays JUCE hands over;
//  - the in-place real transforms are planned for aligned arrays as JUCE's always are, with the unaligned plan
//    kept beside each for an array that is not: correct results whatever the array. An aligned plan may use
//    FFTW's vector code throughout (the forward transform runs about 2.8 times as fast at the cabinet's sizes),
//    and the inverse one no longer buffers at sizes where the unaligned plan still would (2^10, 2^14);
//  - the in-place inverse transform, which FFTW does through a square transposition in place, runs out of place
//    into a scratch array on the caller's stack and is copied back: about half the time up to 4096 points.
// Planning happens where JUCE creates its FFT objects (the convolution's loader, never the audio thread), under
// JUCE's own planning lock. FFTW's planner keeps memory of its own until fftwf_cleanup(): it is released when the
// plug-in is unloaded (or the program ends) with no plan left, so a host that unloads us loses nothing.
#if JUCE_DSP_USE_STATIC_FFTW

#include <fftw3.h>

#include <array>
#include <atomic>
#include <cstring>

extern "C"
{
    fftwf_plan __real_fftwf_plan_dft_1d (int n, fftwf_complex* in, fftwf_complex* out, int sign, unsigned flags);
    fftwf_plan __real_fftwf_plan_dft_r2c_1d (int n, float* in, fftwf_complex* out, unsigned flags);
    fftwf_plan __real_fftwf_plan_dft_c2r_1d (int n, fftwf_complex* in, float* out, unsigned flags);
    void __real_fftwf_execute_dft_r2c (fftwf_plan plan, float* in, fftwf_complex* out);
    void __real_fftwf_execute_dft_c2r (fftwf_plan plan, fftwf_complex* in, float* out);
    void __real_fftwf_destroy_plan (fftwf_plan plan);
}

namespace
{
// Aligned real-transform plans and their unaligned twins. Written under JUCE's planning lock; read by executions
// on any thread, so each slot publishes its twin before its key. Every instance holds eight (a forward and an
// inverse plan for each of its four engines), and twice that while a new response replaces the old.
struct AlignedPlanPair
{
    std::atomic<fftwf_plan> aligned { nullptr };
    std::atomic<fftwf_plan> unaligned { nullptr };
    // Inverse plans only: the same transform out of place, for in-place calls of up to maxScratchPoints.
    std::atomic<fftwf_plan> outOfPlace { nullptr };
    std::atomic<int> points { 0 };
};

// 16 kB of stack at most, which any audio thread has to spare.
constexpr int maxScratchPoints = 4096;

std::array<AlignedPlanPair, 512> alignedPlans;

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

AlignedPlanPair* findAlignedPlan (fftwf_plan plan)
{
    for (auto& slot : alignedPlans)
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

// The plan JUCE asked for (unaligned, unbuffered where FFTW can), and beside it one for aligned arrays when the
// planning arrays are aligned; JUCE keeps the aligned one, and executions on unaligned arrays switch to its twin.
// The out-of-place plan, if any, is made before the slot is published.
template <typename MakePlan, typename MakeOutOfPlacePlan>
fftwf_plan planWithAlignedTwin (const void* in, const void* out, unsigned flags, MakePlan makePlan,
                                MakeOutOfPlacePlan makeOutOfPlacePlan)
{
    auto* unalignedPlan = makePlan (unbuffered (flags));
    if (unalignedPlan == nullptr)
        return counted (makePlan (flags));

    if (! isAligned (in) || ! isAligned (out))
        return counted (unalignedPlan);

    auto* alignedPlan = makePlan (unbuffered (flags) & ~FFTW_UNALIGNED);
    auto* slot = findAlignedPlan (nullptr);
    if (alignedPlan == nullptr || slot == nullptr)
    {
        if (alignedPlan != nullptr)
            __real_fftwf_destroy_plan (alignedPlan);
        return counted (unalignedPlan);
    }
    slot->unaligned.store (unalignedPlan, std::memory_order_relaxed);
    makeOutOfPlacePlan (*slot, unbuffered (flags) & ~FFTW_UNALIGNED);
    slot->aligned.store (alignedPlan, std::memory_order_release);
    return counted (alignedPlan);
}

void destroyOutOfPlacePlan (AlignedPlanPair& slot)
{
    if (auto* plan = slot.outOfPlace.exchange (nullptr, std::memory_order_relaxed))
        __real_fftwf_destroy_plan (plan);
}

fftwf_plan planForArrays (fftwf_plan plan, const void* in, const void* out)
{
    if (! isAligned (in) || ! isAligned (out))
        if (auto* slot = findAlignedPlan (plan))
            return slot->unaligned.load (std::memory_order_relaxed);
    return plan;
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
        return planWithAlignedTwin (
            in, out, flags, [&] (unsigned planFlags) { return __real_fftwf_plan_dft_r2c_1d (n, in, out, planFlags); },
            [] (AlignedPlanPair&, unsigned) {});
    }

    fftwf_plan __wrap_fftwf_plan_dft_c2r_1d (int n, fftwf_complex* in, float* out, unsigned flags)
    {
        const bool inPlace = static_cast<void*> (in) == static_cast<void*> (out);
        return planWithAlignedTwin (
            in, out, flags, [&] (unsigned planFlags) { return __real_fftwf_plan_dft_c2r_1d (n, in, out, planFlags); },
            [&] (AlignedPlanPair& slot, unsigned planFlags) {
                if (! inPlace || n > maxScratchPoints)
                    return;
                // Planned on an array of its own: FFTW_ESTIMATE never touches the arrays, but another planning
                // mode would overwrite them.
                auto* planningOutput = fftwf_alloc_real ((size_t) n);
                if (planningOutput == nullptr)
                    return;
                slot.outOfPlace.store (__real_fftwf_plan_dft_c2r_1d (n, in, planningOutput, planFlags),
                                       std::memory_order_relaxed);
                slot.points.store (n, std::memory_order_relaxed);
                fftwf_free (planningOutput);
            });
    }

    void __wrap_fftwf_execute_dft_r2c (fftwf_plan plan, float* in, fftwf_complex* out)
    {
        __real_fftwf_execute_dft_r2c (planForArrays (plan, in, out), in, out);
    }

    void __wrap_fftwf_execute_dft_c2r (fftwf_plan plan, fftwf_complex* in, float* out)
    {
        if (static_cast<void*> (in) == static_cast<void*> (out) && isAligned (in))
        {
            if (auto* slot = findAlignedPlan (plan))
            {
                if (auto* outOfPlace = slot->outOfPlace.load (std::memory_order_relaxed))
                {
                    alignas (64) float scratch[maxScratchPoints];
                    __real_fftwf_execute_dft_c2r (outOfPlace, in, scratch);
                    std::memcpy (out, scratch, (size_t) slot->points.load (std::memory_order_relaxed) * sizeof (float));
                    return;
                }
            }
        }
        __real_fftwf_execute_dft_c2r (planForArrays (plan, in, out), in, out);
    }

    void __wrap_fftwf_destroy_plan (fftwf_plan plan)
    {
        if (plan == nullptr)
            return;
        --livePlans;
        if (auto* slot = findAlignedPlan (plan))
        {
            __real_fftwf_destroy_plan (slot->unaligned.load (std::memory_order_relaxed));
            destroyOutOfPlacePlan (*slot);
            slot->aligned.store (nullptr, std::memory_order_release);
        }
        __real_fftwf_destroy_plan (plan);
    }
}

#endif
