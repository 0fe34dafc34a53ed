// Schedule variants of the AVX2/FMA packed kernel (see LstmScheduleVariants.h). No library header here.
#include "bench/LstmScheduleVariants.h"

namespace
{
#include "dsp/amp/LstmPackedKernelImpl.inl"
#define TORVA_VARIANT_SET "avx2+fma"
#include "bench/LstmScheduleVariants.inl"
} // namespace

LstmScheduleVariants avx2ScheduleVariants() noexcept
{
    return { scheduleVariants, (int) (sizeof (scheduleVariants) / sizeof (scheduleVariants[0])) };
}
