// Schedule variants of the AVX-512 packed kernel (see LstmScheduleVariants.h). No library header here.
#include "bench/LstmScheduleVariants.h"

namespace
{
#include "dsp/amp/LstmPackedKernelImpl.inl"
#define TORVA_VARIANT_SET "avx512"
#include "bench/LstmScheduleVariants.inl"
} // namespace

LstmScheduleVariants avx512ScheduleVariants() noexcept
{
    return { scheduleVariants, (int) (sizeof (scheduleVariants) / sizeof (scheduleVariants[0])) };
}
