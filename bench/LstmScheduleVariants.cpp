// Schedule variants of the portable packed kernel (see LstmScheduleVariants.h).
#include "bench/LstmScheduleVariants.h"

namespace
{
#include "dsp/amp/LstmPackedKernelImpl.inl"
#define TORVA_VARIANT_SET "portable"
#include "bench/LstmScheduleVariants.inl"
} // namespace

LstmScheduleVariants portableScheduleVariants() noexcept
{
    return { scheduleVariants, (int) (sizeof (scheduleVariants) / sizeof (scheduleVariants[0])) };
}
