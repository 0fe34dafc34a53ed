// Body of the LSTM kernels, included by LstmKernelPortable.cpp and LstmKernel_avx2.cpp inside an
// anonymous namespace after <Eigen/Core>. Everything here is built for the including file's instruction
// set: fixed-size Eigen maps over the layer's storage, the gate product as fixed-size Eigen column
// operations, and Eigen's vectorised single-precision exp and tanh.

using WeightMap =
    Eigen::Map<const Eigen::Matrix<float, lstm::kGates, lstm::kColumns, Eigen::ColMajor>, Eigen::Aligned32>;
using GateMap = Eigen::Map<Eigen::Matrix<float, lstm::kGates, 1>, Eigen::Aligned32>;
using HiddenMap = Eigen::Map<Eigen::Matrix<float, lstm::kHidden, 1>>;
using ConstHiddenMap = Eigen::Map<const Eigen::Matrix<float, lstm::kHidden, 1>>;

constexpr int kSigmoidCount = 3 * lstm::kHidden; // forget, input, output
constexpr int kCandidate = kSigmoidCount;

// newCell = forget * cell + input * candidate; newHidden = output * tanh(newCell), over n values from offset.
template <int n>
inline void cellUpdate (const lstm::View& v, float* newCell, float* newHidden, int offset) noexcept
{
    using namespace lstm;
    using Slice = Eigen::Map<Eigen::Matrix<float, n, 1>>;
    using ConstSlice = Eigen::Map<const Eigen::Matrix<float, n, 1>>;
    const float* act = v.activations + offset;

    Slice cell (newCell + offset);
    cell = ConstSlice (act).cwiseProduct (ConstSlice (v.cellState + offset))
           + ConstSlice (act + kHidden).cwiseProduct (ConstSlice (act + kCandidate));
    Slice (newHidden + offset) = (ConstSlice (act + 2 * kHidden).array() * cell.array().tanh()).matrix();
}

inline void stepImpl (const lstm::View& v, float sample, float conditioning) noexcept
{
    using namespace lstm;

    v.inputVector[0] = sample;
    v.inputVector[1] = conditioning;

    // All four gate blocks and their biases in one matrix-vector product (the bias rides on the constant
    // last input), accumulated column by column in registers: for this small fixed shape that is faster
    // than Eigen's general product kernel (only the rounding order of the sums differs).
    GateMap gates (v.gates);
    {
        const WeightMap weights (v.weights);
        const float* in = v.inputVector;
        // Bias, sample and conditioning first: they do not wait for the previous step's hidden state.
        Eigen::Matrix<float, kGates, 1> sum = weights.col (kColumns - 1);
        sum.noalias() += weights.col (0) * in[0];
        sum.noalias() += weights.col (1) * in[1];
#pragma GCC unroll 32
        for (int j = kInputs; j < kColumns - 1; ++j)
            sum.noalias() += weights.col (j) * in[j];
        gates = sum;
    }

    // The 60 sigmoids as 56 + 4 and the 20 tanh as 16 + 4, so that the wide build runs whole 8-float
    // registers and one 4-float register each (an odd size alone would make Eigen use 4-float registers).
    GateMap activations (v.activations);
    activations.template head<56>() = (1.0f + (-gates.template head<56>()).array().exp()).inverse().matrix();
    activations.template segment<4> (56) = (1.0f + (-gates.template segment<4> (56)).array().exp()).inverse().matrix();
    activations.template segment<16> (kCandidate) = gates.template segment<16> (kCandidate).array().tanh().matrix();
    activations.template tail<4>() = gates.template tail<4>().array().tanh().matrix();

    // New cell and hidden state go into the newest history slot.
    HiddenMap newCell (v.cellHistory + v.delayIndex * kHidden);
    HiddenMap newHidden (v.hiddenHistory + v.delayIndex * kHidden);
    // Twenty values as 16 + 4, so that the wide build runs two full registers and one half register
    // (a size of 20 alone would make Eigen use half registers throughout).
    cellUpdate<16> (v, newCell.data(), newHidden.data(), 0);
    cellUpdate<4> (v, newCell.data(), newHidden.data(), 16);

    // The state the next step sees: the history interpolated at the delay, then every slot moves one older.
    // Without a fractional part the older slot has weight 0: it is neither read nor kept up to date.
    if (v.weightOlder == 0.0f)
    {
        HiddenMap (v.cellState) = ConstHiddenMap (v.cellHistory + kHidden);
        HiddenMap (v.hiddenState) = ConstHiddenMap (v.hiddenHistory + kHidden);
        for (int i = 1; i < v.delayIndex; ++i)
        {
            HiddenMap (v.cellHistory + i * kHidden) = ConstHiddenMap (v.cellHistory + (i + 1) * kHidden);
            HiddenMap (v.hiddenHistory + i * kHidden) = ConstHiddenMap (v.hiddenHistory + (i + 1) * kHidden);
        }
    }
    else
    {
        HiddenMap (v.cellState) = v.weightNewer * ConstHiddenMap (v.cellHistory + kHidden)
                                  + v.weightOlder * ConstHiddenMap (v.cellHistory);
        HiddenMap (v.hiddenState) = v.weightNewer * ConstHiddenMap (v.hiddenHistory + kHidden)
                                    + v.weightOlder * ConstHiddenMap (v.hiddenHistory);
        for (int i = 0; i < v.delayIndex; ++i)
        {
            HiddenMap (v.cellHistory + i * kHidden) = ConstHiddenMap (v.cellHistory + (i + 1) * kHidden);
            HiddenMap (v.hiddenHistory + i * kHidden) = ConstHiddenMap (v.hiddenHistory + (i + 1) * kHidden);
        }
    }

    HiddenMap (v.inputVector + kInputs) = ConstHiddenMap (v.hiddenState);
}

inline float denseImpl (const lstm::View& v) noexcept
{
    using namespace lstm;
    const float out = ConstHiddenMap (v.denseWeights).dot (ConstHiddenMap (v.hiddenHistory + v.delayIndex * kHidden))
                      + v.denseBias;
    *v.denseOutput = out;
    return out;
}

void stepEntry (const lstm::View& v, float sample, float conditioning) noexcept
{
    stepImpl (v, sample, conditioning);
}

float denseEntry (const lstm::View& v) noexcept
{
    return denseImpl (v);
}

void runEntry (const lstm::View& v, float* samples, const float* conditioning, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        stepImpl (v, x, conditioning[i]);
        samples[i] = x + denseImpl (v);
    }
}

// The reference has no stereo kernel: one side after the other.
void stereoEntry (const lstm::View& left, const lstm::View& right, float* leftSamples, float* rightSamples,
                  const float* leftConditioning, const float* rightConditioning, int numSamples) noexcept
{
    runEntry (left, leftSamples, leftConditioning, numSamples);
    runEntry (right, rightSamples, rightConditioning, numSamples);
}
