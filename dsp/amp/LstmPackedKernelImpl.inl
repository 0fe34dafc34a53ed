// Body of the packed LSTM kernels, included by LstmKernelPortable.cpp, LstmKernel_avx2.cpp and
// LstmKernel_avx512.cpp inside an anonymous namespace. Everything here is built for the including file's
// instruction set with the compiler's vector types: a group of 16 floats is one AVX-512 register, two AVX2
// registers or four SSE registers. Nothing from the standard library is used, so no inline function built
// for a wide instruction set can stand in for the portable one at link time.
//
// The step is latency-bound: each sample's gates wait for the previous sample's hidden state, so the work
// is arranged to shorten that chain. The input and bias columns are summed before the hidden state
// arrives; every activation is one rational tanh over all gates at once, its polynomials by Estrin's
// scheme and its clamp beside them; the packed layout puts a unit's four gates in one lane, so the cell
// update needs no shuffles; the state stays in registers from sample to sample at the trained rate (the
// step is always inlined into its loop for that). Two sides share every weight load and overlap their
// chains.

// The groups are never passed between functions of different builds: the ABI note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

typedef float Quad __attribute__ ((vector_size (16)));
// The widest register of the build.
#if defined(__AVX512F__)
typedef float Native __attribute__ ((vector_size (64)));
#elif defined(__AVX__)
typedef float Native __attribute__ ((vector_size (32)));
#else
typedef float Native __attribute__ ((vector_size (16)));
#endif
constexpr unsigned kNativeWidth = sizeof (Native) / sizeof (float);
constexpr unsigned kPieces = (unsigned) lstm::kGroupWidth / kNativeWidth;

static_assert (lstm::kHidden == lstm::kWideUnits + 4 && lstm::kGroups == 5 && lstm::kGroupWidth == 16,
               "the kernel is written for 20 units");

// 16 floats as whole registers of the build. (A 64-byte vector type of the compiler would do on AVX-512,
// but narrower builds split its broadcasts and comparisons lane by lane.)
struct Group
{
    Native piece[kPieces];
};

// s in every lane. (0 + s would cost an addition on the hidden state's path: it is not s when s is -0.)
inline Native splat (float s) noexcept
{
    return s - Native {};
}

inline Group operator+ (Group a, const Group& b) noexcept
{
    for (unsigned i = 0; i < kPieces; ++i)
        a.piece[i] += b.piece[i];
    return a;
}

inline Group operator* (Group a, const Group& b) noexcept
{
    for (unsigned i = 0; i < kPieces; ++i)
        a.piece[i] *= b.piece[i];
    return a;
}

inline Group& operator+= (Group& a, const Group& b) noexcept
{
    return a = a + b;
}

inline Group operator* (Group a, float s) noexcept
{
    const Native b = splat (s);
    for (unsigned i = 0; i < kPieces; ++i)
        a.piece[i] *= b;
    return a;
}

inline Group operator* (float s, const Group& a) noexcept
{
    return a * s;
}

inline Group operator+ (float s, Group a) noexcept
{
    const Native b = splat (s);
    for (unsigned i = 0; i < kPieces; ++i)
        a.piece[i] += b;
    return a;
}

// Lanes 4q to 4q + 3 of a group.
template <unsigned q>
inline Quad quarter (const Group& g) noexcept
{
    constexpr unsigned lane = (4 * q) % kNativeWidth;
    const Native& p = g.piece[4 * q / kNativeWidth];
    return __builtin_shufflevector (p, p, lane, lane + 1, lane + 2, lane + 3);
}

template <typename V>
inline V loadVector (const float* p) noexcept
{
    V v;
    __builtin_memcpy (&v, p, sizeof (v));
    return v;
}

template <typename V>
inline void storeVector (float* p, const V& v) noexcept
{
    __builtin_memcpy (p, &v, sizeof (v));
}

// A group register by register (a copy of the whole struct would go through memory in narrow pieces).
template <>
inline Group loadVector<Group> (const float* p) noexcept
{
    Group g;
    for (unsigned i = 0; i < kPieces; ++i)
        g.piece[i] = loadVector<Native> (p + i * kNativeWidth);
    return g;
}

template <>
inline void storeVector<Group> (float* p, const Group& g) noexcept
{
    for (unsigned i = 0; i < kPieces; ++i)
        storeVector (p + i * kNativeWidth, g.piece[i]);
}

// How a build evaluates tanh (each choice measured in AmpBench against the one before it). Measured and not
// kept: partial sums of the recurrent product, products summed in pairs off the chain, the product in passes
// over fewer gate groups (none was faster on any build).
template <bool clampAtTheEnd, bool estrin>
struct Schedule
{
    // Clamp the result after the division (the comparisons run beside the polynomial) instead of the
    // argument before it.
    static constexpr bool lateClamp = clampAtTheEnd;
    // The polynomials by Estrin's scheme (half the dependent steps) instead of Horner's.
    static constexpr bool estrinPolynomials = estrin;
};

// The lanes of x held to [low, high] by the minimum and maximum instructions, one each (comparing and
// blending takes two each). Not-a-number stays not-a-number: the instructions return their second operand
// when either is not a number.
inline Native clampToRange (Native x, Native low, Native high) noexcept
{
#if defined(__AVX512F__)
    x = __builtin_ia32_maxps512_mask (low, x, x, (short) -1, 4);
    return __builtin_ia32_minps512_mask (high, x, x, (short) -1, 4);
#elif defined(__AVX__)
    return __builtin_ia32_minps256 (high, __builtin_ia32_maxps256 (low, x));
#else
    return __builtin_ia32_minps (high, __builtin_ia32_maxps (low, x));
#endif
}

#if defined(__AVX__)
inline Quad clampToRange (Quad x, Quad low, Quad high) noexcept
{
    return __builtin_ia32_minps (high, __builtin_ia32_maxps (low, x));
}
#endif

// Rational approximation of tanh (odd degree 13 over even degree 6, the minimax fit Eigen uses), within a
// few units in the last place of single precision. The inputs are held to the range where it stays below 1.
template <typename S, typename V>
[[gnu::always_inline]] inline V fastTanh (V x) noexcept
{
#ifdef __FMA__
    constexpr float limit = 7.99881172180175781f;
#else
    constexpr float limit = 7.90531110763549805f;
#endif
    const V high = V {} + limit;
    const V low = V {} - limit;
    const V unclamped = x;
    if constexpr (! S::lateClamp)
        x = clampToRange (x, low, high);

    constexpr float a1 = 4.89352455891786e-03f, a3 = 6.37261928875436e-04f, a5 = 1.48572235717979e-05f,
                    a7 = 5.12229709037114e-08f, a9 = -8.60467152213735e-11f, a11 = 2.00018790482477e-13f,
                    a13 = -2.76076847742355e-16f;
    constexpr float b0 = 4.89352518554385e-03f, b2 = 2.26843463243900e-03f, b4 = 1.18534705686654e-04f,
                    b6 = 1.19825839466702e-06f;
    const V y = x * x;
    V numerator, denominator;
    if constexpr (S::estrinPolynomials)
    {
        const V y2 = y * y;
        const V y4 = y2 * y2;
        const V n0123 = (a1 + a3 * y) + (a5 + a7 * y) * y2;
        const V n456 = (a9 + a11 * y) + a13 * y2;
        numerator = x * (n0123 + n456 * y4);
        denominator = (b0 + b2 * y) + (b4 + b6 * y) * y2;
    }
    else
    {
        numerator = x * (a1 + y * (a3 + y * (a5 + y * (a7 + y * (a9 + y * (a11 + y * a13))))));
        denominator = b0 + y * (b2 + y * (b4 + y * b6));
    }
    V t = numerator / denominator;

    if constexpr (S::lateClamp)
    {
        // Beyond the limit (where the unclamped fraction may overflow) the result is +-1 within rounding.
        t = unclamped > high ? V {} + 1.0f : t;
        t = unclamped < low ? V {} - 1.0f : t;
    }
    return t;
}

template <typename S>
[[gnu::always_inline]] inline Group fastTanh (Group x) noexcept
{
    for (unsigned i = 0; i < kPieces; ++i)
        x.piece[i] = fastTanh<S> (x.piece[i]);
    return x;
}

// State of one side between samples, in registers.
struct SideState
{
    Group cell;    // units 0-15
    Quad cellTail; // units 16-19
    Group hidden;
    Quad hiddenTail;
};

inline SideState loadState (const float* cell, const float* hidden) noexcept
{
    return { loadVector<Group> (cell), loadVector<Quad> (cell + lstm::kWideUnits), loadVector<Group> (hidden),
             loadVector<Quad> (hidden + lstm::kWideUnits) };
}

inline void storeState (const SideState& s, float* cell, float* hidden) noexcept
{
    storeVector (cell, s.cell);
    storeVector (cell + lstm::kWideUnits, s.cellTail);
    storeVector (hidden, s.hidden);
    storeVector (hidden + lstm::kWideUnits, s.hiddenTail);
}

inline Group packedGroup (const float* packed, int column, int group) noexcept
{
    return loadVector<Group> (packed + (column * lstm::kGroups + group) * lstm::kGroupWidth);
}

// The bias column with the conditioning input added, for a run whose conditioning holds one value per side.
struct ConditionedBias
{
    Group group[lstm::kGroups];
};

inline ConditionedBias conditionedBias (const float* packed, float conditioning) noexcept
{
    ConditionedBias b;
    for (int g = 0; g < lstm::kGroups; ++g)
        b.group[g] = packedGroup (packed, lstm::kColumns - 1, g) + packedGroup (packed, 1, g) * conditioning;
    return b;
}

// One time step of `sides` recurrences on the same packed weights: the fresh states from the given ones. With a
// fixed conditioning the bias groups already hold it (one multiply-add per group less per step).
template <unsigned sides, typename S, bool fixedConditioning>
[[gnu::always_inline]] inline void stepSides (const float* packed, const float* sample, const float* conditioning,
                                              const ConditionedBias* biases, const SideState* state,
                                              SideState* fresh) noexcept
{
    using namespace lstm;
    constexpr int G = kGroups;

    // Bias and inputs first: they do not wait for the hidden state.
    Group sum[sides][G];
#pragma GCC unroll 5
    for (int g = 0; g < G; ++g)
    {
        const Group wSample = packedGroup (packed, 0, g);
        if constexpr (fixedConditioning)
        {
            for (unsigned s = 0; s < sides; ++s)
                sum[s][g] = biases[s].group[g] + wSample * sample[s];
        }
        else
        {
            const Group bias = packedGroup (packed, kColumns - 1, g);
            const Group wConditioning = packedGroup (packed, 1, g);
            for (unsigned s = 0; s < sides; ++s)
                sum[s][g] = bias + wSample * sample[s] + wConditioning * conditioning[s];
        }
    }

    float hidden[sides][kHidden];
    for (unsigned s = 0; s < sides; ++s)
    {
        storeVector (hidden[s], state[s].hidden);
        storeVector (hidden[s] + kWideUnits, state[s].hiddenTail);
    }

    // Hidden unit by hidden unit, each weight load shared by the sides.
#pragma GCC unroll 20
    for (int j = 0; j < kHidden; ++j)
#pragma GCC unroll 5
        for (int g = 0; g < G; ++g)
        {
            const Group w = packedGroup (packed, kInputs + j, g);
            for (unsigned s = 0; s < sides; ++s)
                sum[s][g] += w * hidden[s][j];
        }

    // Sigmoid lanes: (1 + tanh) / 2 on the halved sum; candidate lanes: tanh. Group 4 mixes both, a
    // quarter of candidates in its last four lanes.
    static constexpr float tailScale[] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                                           0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f };
    static constexpr float tailOffset[] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                                            0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f };
    for (unsigned s = 0; s < sides; ++s)
    {
        Group a[G];
#pragma GCC unroll 5
        for (int g = 0; g < G; ++g)
            a[g] = fastTanh<S> (sum[s][g]);
        const Group forget = 0.5f + 0.5f * a[0];
        const Group input = 0.5f + 0.5f * a[1];
        const Group output = 0.5f + 0.5f * a[2];
        const Group tail = loadVector<Group> (tailOffset) + loadVector<Group> (tailScale) * a[4];

        fresh[s].cell = forget * state[s].cell + input * a[3];
        fresh[s].hidden = output * fastTanh<S> (fresh[s].cell);

        const Quad tailForget = quarter<0> (tail);
        const Quad tailInput = quarter<1> (tail);
        const Quad tailOutput = quarter<2> (tail);
        const Quad tailCandidate = quarter<3> (tail);
        fresh[s].cellTail = tailForget * state[s].cellTail + tailInput * tailCandidate;
        fresh[s].hiddenTail = tailOutput * fastTanh<S> (fresh[s].cellTail);
    }
}

[[gnu::always_inline]] inline float denseOf (const lstm::View& v, const SideState& fresh) noexcept
{
    const Group products = loadVector<Group> (v.denseWeights) * fresh.hidden;
    const Quad tail = loadVector<Quad> (v.denseWeights + lstm::kWideUnits) * fresh.hiddenTail;
    const Quad quarters = (quarter<0> (products) + quarter<1> (products))
                          + (quarter<2> (products) + quarter<3> (products)) + tail;
    return (quarters[0] + quarters[2]) + (quarters[1] + quarters[3]) + v.denseBias;
}

// The state the next step sees. At the trained rate (and below) it is the fresh state itself; above it is
// the history interpolated at the delay, every slot then moving one older (as in the reference kernel).
inline bool feedsFreshState (const lstm::View& v) noexcept
{
    return v.delayIndex == 1 && v.weightOlder == 0.0f;
}

inline SideState delayedState (const lstm::View& v, const SideState& fresh) noexcept
{
    using namespace lstm;
    float* const newestCell = v.cellHistory + v.delayIndex * kHidden;
    float* const newestHidden = v.hiddenHistory + v.delayIndex * kHidden;
    storeState (fresh, newestCell, newestHidden);

    // Without a fractional part the older slot has weight 0: it is neither read nor kept up to date.
    const bool whole = v.weightOlder == 0.0f;
    for (int k = 0; k < kHidden; ++k)
    {
        const int newer = kHidden + k;
        v.cellState[k] = whole ? v.cellHistory[newer]
                               : v.weightNewer * v.cellHistory[newer] + v.weightOlder * v.cellHistory[k];
        v.hiddenState[k] = whole ? v.hiddenHistory[newer]
                                 : v.weightNewer * v.hiddenHistory[newer] + v.weightOlder * v.hiddenHistory[k];
    }
    for (int i = whole ? 1 : 0; i < v.delayIndex; ++i)
        for (int k = 0; k < kHidden; ++k)
        {
            v.cellHistory[i * kHidden + k] = v.cellHistory[(i + 1) * kHidden + k];
            v.hiddenHistory[i * kHidden + k] = v.hiddenHistory[(i + 1) * kHidden + k];
        }
    return loadState (v.cellState, v.hiddenState);
}

// After a run: the delayed state where the reference kernel keeps it, the fresh one in the newest slot.
inline void finishRun (const lstm::View& v, const SideState& state, const SideState& fresh) noexcept
{
    using namespace lstm;
    storeState (state, v.cellState, v.hiddenState);
    storeState (fresh, v.cellHistory + v.delayIndex * kHidden, v.hiddenHistory + v.delayIndex * kHidden);
    for (int k = 0; k < kHidden; ++k)
        v.inputVector[kInputs + k] = v.hiddenState[k];
}

template <unsigned sides, typename S, bool fixedConditioning>
inline void runSidesWith (const lstm::View* const* views, float* const* samples, const float* const* conditioning,
                          int numSamples) noexcept
{
    using namespace lstm;
    const float* const packed = views[0]->packedWeights;
    ConditionedBias biases[sides];
    if constexpr (fixedConditioning)
        for (unsigned s = 0; s < sides; ++s)
            biases[s] = conditionedBias (packed, conditioning[s][0]);

    SideState state[sides], fresh[sides];
    bool direct[sides];
    for (unsigned s = 0; s < sides; ++s)
    {
        state[s] = loadState (views[s]->cellState, views[s]->hiddenState);
        fresh[s] = loadState (views[s]->cellHistory + views[s]->delayIndex * kHidden,
                              views[s]->hiddenHistory + views[s]->delayIndex * kHidden);
        direct[s] = feedsFreshState (*views[s]);
    }

    float out[sides] = {};
    for (int i = 0; i < numSamples; ++i)
    {
        float x[sides], c[sides];
        for (unsigned s = 0; s < sides; ++s)
        {
            x[s] = samples[s][i];
            c[s] = conditioning[s][i];
        }

        stepSides<sides, S, fixedConditioning> (packed, x, c, biases, state, fresh);

        for (unsigned s = 0; s < sides; ++s)
        {
            state[s] = direct[s] ? fresh[s] : delayedState (*views[s], fresh[s]);
            out[s] = denseOf (*views[s], fresh[s]);
            samples[s][i] = x[s] + out[s];
        }
    }

    for (unsigned s = 0; s < sides; ++s)
    {
        finishRun (*views[s], state[s], fresh[s]);
        if (numSamples > 0)
            *views[s]->denseOutput = out[s];
    }
}

// A run whose conditioning holds still on every side (the gain knob at rest, as a rule) takes the form with the
// conditioning folded into the bias.
template <unsigned sides, typename S>
inline void runSides (const lstm::View* const* views, float* const* samples, const float* const* conditioning,
                      int numSamples) noexcept
{
    bool fixed = numSamples > 0;
    for (unsigned s = 0; s < sides; ++s)
        for (int i = 1; i < numSamples; ++i)
            fixed &= conditioning[s][i] == conditioning[s][0];
    if (fixed)
        runSidesWith<sides, S, true> (views, samples, conditioning, numSamples);
    else
        runSidesWith<sides, S, false> (views, samples, conditioning, numSamples);
}

template <typename S>
void packedRunEntry (const lstm::View& v, float* samples, const float* conditioning, int numSamples) noexcept
{
    const lstm::View* views[] = { &v };
    runSides<1, S> (views, &samples, &conditioning, numSamples);
}

template <typename S>
void packedStereoEntry (const lstm::View& left, const lstm::View& right, float* leftSamples, float* rightSamples,
                        const float* leftConditioning, const float* rightConditioning, int numSamples) noexcept
{
    const lstm::View* views[] = { &left, &right };
    float* samples[] = { leftSamples, rightSamples };
    const float* conditioning[] = { leftConditioning, rightConditioning };
    runSides<2, S> (views, samples, conditioning, numSamples);
}

// Both sides one after the other, for builds where the stereo step does not pay.
template <typename S>
void packedTwoMonoEntry (const lstm::View& left, const lstm::View& right, float* leftSamples, float* rightSamples,
                         const float* leftConditioning, const float* rightConditioning, int numSamples) noexcept
{
    packedRunEntry<S> (left, leftSamples, leftConditioning, numSamples);
    packedRunEntry<S> (right, rightSamples, rightConditioning, numSamples);
}

template <typename S>
void packedStepEntry (const lstm::View& v, float sample, float conditioning) noexcept
{
    // A run of one sample, its output dropped: the dense unit is asked for separately.
    const float keep = *v.denseOutput;
    packedRunEntry<S> (v, &sample, &conditioning, 1);
    *v.denseOutput = keep;
}

float packedDenseEntry (const lstm::View& v) noexcept
{
    using namespace lstm;
    const SideState fresh = loadState (v.cellHistory + v.delayIndex * kHidden,
                                       v.hiddenHistory + v.delayIndex * kHidden);
    const float out = denseOf (v, fresh);
    *v.denseOutput = out;
    return out;
}

// A kernel of this build; with stereoStep false its stereo run is two mono runs.
template <typename S, bool stereoStep = true>
constexpr lstm::Kernel packedKernel (const char* name) noexcept
{
    return { name, packedStepEntry<S>, packedDenseEntry, packedRunEntry<S>,
             stereoStep ? packedStereoEntry<S> : packedTwoMonoEntry<S> };
}
