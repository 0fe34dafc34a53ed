/*
 * Runs a neural amplifier model on at most two channels. Each side is scaled up on its negative
 * half and passed through a diode clipper, DC blocker and clamp. A smoothed conditioning value
 * then drives an LSTM run whose output is added to the sample, and a 20 Hz high-pass follows.
 * prepare sets the rate for filters, ramps, layer delays and clippers before processing.
 * loadRnnModel checks a whole JSON weight file, then writes the same weights into both layers.
 * Conditioning targets wait in a pending slot that the audio side takes at each block or reset,
 * and each new target starts a 150 ms ramp.
 */
#include "dsp/amp/RnnAmpModel.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr double kTrainedSampleRate = 48000.0;
constexpr float kRampMs = 150.0f;
} // namespace

// negativeGain is 10^0.035, about 1.084, and multiplies only negative samples before the clipper.
// clipGain is 10^-0.0175, about 0.960, and scales its output.
RnnAmpModel::RnnAmpModel()
    : negativeGain (std::pow (10.0f, 0.035f))
    , clipGain (std::pow (10.0f, -0.0175f))
    , kernel (&lstm::bestKernel())
{
    for (auto& filter : postFilters)
    {
        filter.type = BiquadFilter::highPass;
        filter.frequency = 20.0f;
        filter.q = 0.707f;
        filter.gainDb = 0.0f;
        filter.updateCoefficients();
    }

    for (auto& clipper : clippers)
    {
        clipper.setIdeality (1.97f, 1.94f);
        clipper.dcBlocker.frequency = 20.0f;
        clipper.designFilters();
        clipper.reset();
    }
}

void RnnAmpModel::prepare (double sampleRate)
{
    // A zero, negative or not-a-number rate falls back to 48 kHz, so no filter or ramp is designed
    // for it.
    const double fs = sampleRate > 0.0 ? sampleRate : kTrainedSampleRate;
    const float twoPiOverFs = (float) (6.283185307179586 / fs);

    for (auto& filter : postFilters)
    {
        filter.twoPiOverFs = twoPiOverFs;
        filter.updateCoefficients();
    }

    for (auto& smoother : conditioning)
    {
        smoother.samplesPerMs = (float) (fs * 0.001);
        // Restarts any running ramp at the new rate. At 48 kHz, 48 samples per ms x 150 gives a
        // countdown of 7200.
        smoother.countdown = (int) (smoother.samplesPerMs * kRampMs);
    }

    const float delay = lstmDelayForSampleRate (fs);
    for (auto& layer : layers)
        layer.prepare (delay);

    for (auto& clipper : clippers)
    {
        clipper.samplePeriod = 1.0 / fs;
        clipper.designFilters();
    }
}

void RnnAmpModel::reset (bool resetModels) noexcept
{
    // Taking the pending target first lets the reset jump straight to the newest value instead of
    // ramping to it. The countdown left running then only repeats that value.
    applyPendingConditioning();

    for (int side = 0; side < 2; ++side)
    {
        // With resetModels false, filter and layer states carry on. Only the conditioning jump and
        // the clippers are reset.
        if (resetModels)
            postFilters[(size_t) side].clearState();

        conditioning[(size_t) side].current = conditioning[(size_t) side].target;

        if (resetModels)
            layers[(size_t) side].reset();
    }

    for (auto& clipper : clippers)
        clipper.reset();
}

void RnnAmpModel::setConditioningTarget (float value) noexcept
{
    // Writers may race each other (automation and the editor): the last stored value wins.
    pendingConditioning.set (value);
}

void RnnAmpModel::applyPendingConditioning() noexcept
{
    float value;
    // While conditioningCount is below 1, take is never called, so a pending value stays stored.
    if (conditioningCount < 1 || ! pendingConditioning.take (value))
        return;

    for (auto& smoother : conditioning)
    {
        smoother.target = value;
        // Every new target restarts a full ramp from wherever the current value stands.
        smoother.countdown = (int) (smoother.samplesPerMs * kRampMs);
    }
}

void RnnAmpModel::process (float* const* channels, int numSamples, int numChannels) noexcept
{
    processUpToHighPass (channels, numSamples, numChannels);
    if (channels == nullptr)
        return;
    for (int side = 0; side < std::min (numChannels, 2); ++side)
        if (channels[side] != nullptr)
            postFilters[(size_t) side].process (channels[side], numSamples);
}

void RnnAmpModel::processUpToHighPass (float* const* channels, int numSamples, int numChannels) noexcept
{
    applyPendingConditioning();

    if (channels == nullptr || numSamples <= 0)
        return;

    const int sides = std::min (numChannels, 2);
    // Clipping happens before the network, so the LSTM always sees input clamped to [-1, 1].
    clip (channels, numSamples, sides);

    // Two sides go through the kernel's stereo run: where it pays, one pass over the weights steps both
    // recurrences and overlaps their chains.
    if (sides == 2 && channels[0] != nullptr && channels[1] != nullptr)
        runNetworkStereo (channels[0], channels[1], numSamples);
    else
        for (int side = 0; side < sides; ++side)
            if (channels[side] != nullptr)
                runNetwork (side, channels[side], numSamples);
}

void RnnAmpModel::clip (float* const* channels, int numSamples, int sides) noexcept
{
    for (int side = 0; side < sides; ++side)
        if (channels[side] != nullptr)
            clipChannel (side, channels[side], numSamples);
}

void RnnAmpModel::clipChannel (int side, float* samples, int numSamples) noexcept
{
    auto& clipper = clippers[(size_t) side];
    // Gains and filter in locals: as members every store to the block would reload them.
    const double inputGain = clipper.inputGain;
    const float negative = negativeGain, after = clipGain;
    auto dcBlocker = clipper.dcBlocker;
    double clipped[DiodeClipper::maxPiece];
    // Pieces of at most maxPiece samples fit the stack buffer, and the last piece may be shorter.
    for (int start = 0; start < numSamples; start += DiodeClipper::maxPiece)
    {
        const int n = std::min (DiodeClipper::maxPiece, numSamples - start);
        float* piece = samples + start;
        for (int i = 0; i < n; ++i)
        {
            float x = piece[i];
            if (x < 0.0f)
                x *= negative;
            clipped[i] = (double) x * inputGain;
        }
        clipper.clipEach (clipped, n,
                          [&] (int i, double y)
                          { piece[i] = std::clamp ((float) dcBlocker.process (y) * after, -1.0f, 1.0f); });
    }
    clipper.dcBlocker = dcBlocker;
}

void RnnAmpModel::nextConditioningValues (int side, float* values, int numValues) noexcept
{
    auto& smoother = conditioning[(size_t) side];
    for (int i = 0; i < numValues; ++i)
    {
        if (smoother.countdown != 0)
        {
            // Dividing the remaining distance by the remaining count gives a linear ramp that
            // lands exactly on target at its last step. For example, from 0 to 1 with a countdown
            // of 4 the values are 0.25, 0.5, 0.75, 1.
            smoother.current += (smoother.target - smoother.current) / (float) smoother.countdown;
            --smoother.countdown;
            values[i] = smoother.current;
        }
        else
        {
            values[i] = smoother.target;
        }
    }
}

void RnnAmpModel::runNetwork (int side, float* samples, int numSamples) noexcept
{
    // Conditioning is produced one stack-sized piece at a time, so any block length runs without
    // allocating.
    float values[kConditioningPiece];
    for (int start = 0; start < numSamples; start += kConditioningPiece)
    {
        const int n = std::min (kConditioningPiece, numSamples - start);
        nextConditioningValues (side, values, n);
        lstmRun (layers[(size_t) side], samples + start, values, n, *kernel);
    }
}

void RnnAmpModel::runNetworkStereo (float* left, float* right, int numSamples) noexcept
{
    float leftValues[kConditioningPiece], rightValues[kConditioningPiece];
    for (int start = 0; start < numSamples; start += kConditioningPiece)
    {
        const int n = std::min (kConditioningPiece, numSamples - start);
        // Both sides' ramps advance by the same n, so they stay in step whether the block ran
        // stereo or mono.
        nextConditioningValues (0, leftValues, n);
        nextConditioningValues (1, rightValues, n);
        // lstmRunStereo reads the left layer's weights for both sides. This holds because
        // loadRnnModel writes identical weights into each layer.
        lstmRunStereo (layers[0], layers[1], left + start, right + start, leftValues, rightValues, n, *kernel);
    }
}

//==============================================================================
namespace
{
using nlohmann::json;

[[noreturn]] void fail (const char* pointer, const std::string& what)
{
    // Messages name the JSON pointer, so a failing file points to the exact entry.
    throw std::runtime_error (std::string ("amp model file: \"") + pointer + "\" " + what);
}

const json& member (const json& root, const char* pointer)
{
    const json::json_pointer path (pointer);
    if (! root.contains (path))
        fail (pointer, "is missing");
    return root.at (path);
}

float number (const json& value, const char* pointer)
{
    if (! value.is_number())
        fail (pointer, "holds something that is not a number");
    // The finiteness check is made on the float, so values that do not fit single precision are
    // refused before any layer changes.
    const float f = value.get<float>();
    if (! std::isfinite (f))
        fail (pointer, "holds a number that is not finite in single precision");
    return f;
}

// rows x cols numbers, row-major.
std::vector<float> readMatrix (const json& root, const char* pointer, size_t rows, size_t cols)
{
    const json& m = member (root, pointer);
    const auto shape = "must be " + std::to_string (rows) + " rows of " + std::to_string (cols) + " numbers";
    if (! m.is_array() || m.size() != rows)
        fail (pointer, shape);

    std::vector<float> values;
    values.reserve (rows * cols);
    for (const auto& row : m)
    {
        // Every row is checked, so a ragged matrix fails rather than shifting later weights.
        if (! row.is_array() || row.size() != cols)
            fail (pointer, shape);
        for (const auto& v : row)
            values.push_back (number (v, pointer));
    }
    return values;
}

std::vector<float> readVector (const json& root, const char* pointer, size_t size)
{
    const json& v = member (root, pointer);
    if (! v.is_array() || v.size() != size)
        fail (pointer, "must be an array of " + std::to_string (size) + " numbers");

    std::vector<float> values;
    values.reserve (size);
    for (const auto& x : v)
        values.push_back (number (x, pointer));
    return values;
}
} // namespace

void loadRnnModel (RnnAmpModel& model, const char* jsonText, std::size_t numBytes)
{
    constexpr size_t H = (size_t) lstm::kHidden;
    constexpr size_t G = (size_t) lstm::kGates;

    json root;
    try
    {
        root = json::parse (jsonText, jsonText + numBytes);
    }
    catch (const json::exception& e)
    {
        // Parse errors become std::runtime_error like every other load failure, so callers catch
        // one type.
        throw std::runtime_error (std::string ("amp model file: not valid JSON (") + e.what() + ")");
    }

    // Everything is read and checked before the first layer changes.
    const auto inputWeights = readMatrix (root, "/state_dict/rec.weight_ih_l0", G, (size_t) lstm::kInputs);
    const auto recurrentWeights = readMatrix (root, "/state_dict/rec.weight_hh_l0", G, H);
    const auto inputBias = readVector (root, "/state_dict/rec.bias_ih_l0", G);
    const auto recurrentBias = readVector (root, "/state_dict/rec.bias_hh_l0", G);
    const auto denseWeights = readMatrix (root, "/state_dict/lin.weight", 1, H);
    const json& denseBiasArray = member (root, "/state_dict/lin.bias");
    // Only the first element is read, so a longer array is accepted.
    if (! denseBiasArray.is_array() || denseBiasArray.empty())
        fail ("/state_dict/lin.bias", "must be an array of 1 number");
    const float denseBias = number (denseBiasArray[0], "/state_dict/lin.bias");

    // PyTorch orders the gate blocks input, forget, candidate, output; the step wants forget, input,
    // output, candidate (the three sigmoid blocks side by side).
    constexpr size_t sourceBlock[4] = { 1, 0, 3, 2 };

    for (auto& layer : model.layers)
    {
        for (size_t block = 0; block < 4; ++block)
        {
            for (size_t k = 0; k < H; ++k)
            {
                // For example, row 45 is block 2 (output), unit 5. Source block 3 makes src 65,
                // the output row in PyTorch's order.
                const size_t row = block * H + k;
                const size_t src = sourceBlock[block] * H + k;
                for (size_t j = 0; j < (size_t) lstm::kInputs; ++j)
                    layer.weights ((Eigen::Index) row,
                                   (Eigen::Index) j) = inputWeights[src * (size_t) lstm::kInputs + j];
                for (size_t j = 0; j < H; ++j)
                    layer.weights ((Eigen::Index) row,
                                   (Eigen::Index) ((size_t) lstm::kInputs + j)) = recurrentWeights[src * H + j];
                // Both biases fold into the bias column, which the constant 1 ending inputVector
                // multiplies.
                layer.weights ((Eigen::Index) row, lstm::kColumns - 1) = inputBias[src] + recurrentBias[src];
            }
        }

        for (size_t k = 0; k < H; ++k)
            layer.denseWeights[(Eigen::Index) k] = denseWeights[k];
        layer.denseBias = denseBias;
        // Without this the packed kernels would keep running the previous model's weights.
        layer.packWeights();

        // Gives a layer with empty histories the 48 kHz delay, while a prepared layer keeps its
        // own.
        if (layer.cellHistory.empty())
            layer.prepare (1.0f);
        // Clears the state left by the previous weights, so the new model starts from zero.
        layer.reset();
    }
}

void loadRnnModel (RnnAmpModel& model, const char* jsonText)
{
    // A null pointer becomes empty input, which fails to parse and reports invalid JSON.
    loadRnnModel (model, jsonText, jsonText != nullptr ? std::strlen (jsonText) : 0);
}
