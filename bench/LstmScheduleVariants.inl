// The schedule steps, included after dsp/amp/LstmPackedKernelImpl.inl by each build of the variants, with
// TORVA_VARIANT_SET naming the instruction set.
using Step0 = Schedule<false, false>;
using Step1 = Schedule<false, true>;
using Step2 = Schedule<true, true>;

// Constant-initialised: the benchmarks register them during static initialisation.
constexpr lstm::Kernel scheduleVariants[] = {
    packedKernel<Step0> (TORVA_VARIANT_SET " 0 horner, clamp first"),
    packedKernel<Step1> (TORVA_VARIANT_SET " 1 +estrin"),
    packedKernel<Step2> (TORVA_VARIANT_SET " 2 +clamp last"),
};
