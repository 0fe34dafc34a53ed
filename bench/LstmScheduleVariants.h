#pragma once

#include "dsp/amp/LstmKernel.h"

// The packed LSTM kernel built on each schedule on the way to the chosen one, each adding one choice to the
// one before, so that every choice is measured against its predecessor in the same run. One list per
// instruction set; the wide ones may only be asked for when the processor runs that set.
struct LstmScheduleVariants
{
    const lstm::Kernel* items;
    int count;
};

LstmScheduleVariants portableScheduleVariants() noexcept;
LstmScheduleVariants avx2ScheduleVariants() noexcept;
LstmScheduleVariants avx512ScheduleVariants() noexcept;
