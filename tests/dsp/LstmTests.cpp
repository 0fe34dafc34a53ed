// The LSTM layer: exactness against PyTorch, the sample-rate correction, the model loader's checks, and
// every kernel this processor runs (mono and stereo, each instruction set) against the reference step.
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "dsp/amp/RnnAmpModel.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using nlohmann::json;

json readGolden()
{
    // The directory comes from a compile definition; a missing file is reported here, and parsing
    // it then throws.
    std::ifstream file (std::string (TORVA_TEST_DATA_DIR) + "/lstm_golden.json");
    EXPECT_TRUE (file.good());
    return json::parse (file);
}

void load (RnnAmpModel& model, const json& document)
{
    // Goes back to text so that the model loads through the same text parser that real files use.
    const auto text = document.dump();
    loadRnnModel (model, text.c_str());
}

const lstm::KernelList& availableKernels()
{
    return lstm::availableKernels();
}

// The golden model and the two embedded channel models, by name.
std::vector<std::pair<std::string, std::string>> modelTexts()
{
    // A missing embedded resource is reported and skipped, so the remaining models still run.
    std::vector<std::pair<std::string, std::string>> texts { { "golden", readGolden().dump() } };
    for (const char* name : { "TORVA_CH_1_json", "TORVA_CH_2_json" })
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (name, size);
        EXPECT_NE (data, nullptr) << name;
        if (data != nullptr)
            texts.emplace_back (name, std::string (data, (size_t) size));
    }
    return texts;
}

// Plain per-sample use of the layer: step, dense unit, skip connection.
std::vector<float> runSteps (LstmLayer& layer, const std::vector<float>& input, float conditioning,
                             const lstm::Kernel& kernel)
{
    // The dense output is added to the input sample, which is the skip connection; the
    // conditioning stays constant over the whole run.
    std::vector<float> out;
    for (float x : input)
    {
        lstmStep (layer, x, conditioning, kernel);
        out.push_back (x + denseForward (layer, kernel));
    }
    return out;
}

std::vector<float> noise (size_t n, unsigned seed, float amplitude)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v (n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}
} // namespace

// Pins the gate order, the transposition, the folded bias and the skip connection.
TEST (LstmLayer, MatchesPyTorchOnTheGoldenModel)
{
    const auto golden = readGolden();
    RnnAmpModel model;
    load (model, golden);
    const auto input = golden.at ("input").get<std::vector<float>>();

    // Every kernel available on this machine must reproduce the golden output.
    for (const auto* kernel : availableKernels())
    {
        for (const auto& c : golden.at ("cases"))
        {
            const float conditioning = c.at ("conditioning").get<float>();
            const auto expected = c.at ("output").get<std::vector<double>>();
            ASSERT_EQ (expected.size(), input.size());

            // Both layers hold the golden weights, so each is run and checked on its own from a
            // reset state.
            for (auto& layer : model.layers)
            {
                layer.reset();
                const auto out = runSteps (layer, input, conditioning, *kernel);
                for (size_t i = 0; i < out.size(); ++i)
                    ASSERT_NEAR (out[i], expected[i], 1e-5)
                        << kernel->name << " cond " << conditioning << " sample " << i;
            }

            // The block runner used by the amplifier does the same.
            auto block = input;
            // lstmRun takes one conditioning value per sample; here they are all the same.
            const std::vector<float> values (input.size(), conditioning);
            model.layers[0].reset();
            lstmRun (model.layers[0], block.data(), values.data(), (int) block.size(), *kernel);
            for (size_t i = 0; i < block.size(); ++i)
                ASSERT_NEAR (block[i], expected[i], 1e-5) << kernel->name << " block, sample " << i;
        }
    }
}

TEST (LstmLayer, PrepareTableForCommonRates)
{
    struct Case
    {
        double rate;
        int delayIndex;
        float newer;
        float older;
    };
    // For example 88200 / 48000 = 1.8375: delayIndex takes the whole part 1, weightOlder the
    // fraction 0.8375 and weightNewer 1 − 0.8375 = 0.1625; 44100 is clamped to a delay of exactly
    // 1.
    const Case cases[] = {
        { 44100.0, 1, 1.0f, 0.0f }, // below the trained rate: uncorrected
        { 48000.0, 1, 1.0f, 0.0f },      { 88200.0, 1, 0.1625f, 0.8375f }, { 96000.0, 2, 1.0f, 0.0f },
        { 176400.0, 3, 0.325f, 0.675f }, { 192000.0, 4, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        LstmLayer layer;
        layer.prepare (lstmDelayForSampleRate (c.rate));
        EXPECT_EQ (layer.delayIndex, c.delayIndex) << c.rate;
        EXPECT_NEAR (layer.weightNewer, c.newer, 1e-5f) << c.rate;
        EXPECT_NEAR (layer.weightOlder, c.older, 1e-5f) << c.rate;
        // Each history keeps delayIndex + 1 entries.
        EXPECT_EQ (layer.cellHistory.size(), (size_t) c.delayIndex + 1) << c.rate;
        EXPECT_EQ (layer.hiddenHistory.size(), (size_t) c.delayIndex + 1) << c.rate;
    }
}

// At twice the trained rate the recurrence runs on every other sample, so the even samples see exactly a
// 48 kHz run on the even samples alone (and the output is not delayed against the input).
TEST (LstmLayer, At96kHzEvenSamplesEqualA48kHzRunOnThem)
{
    const auto golden = readGolden();
    RnnAmpModel model;
    load (model, golden);
    const auto input = noise (600, 7, 0.8f);
    std::vector<float> even;
    for (size_t i = 0; i < input.size(); i += 2)
        even.push_back (input[i]);

    for (const auto* kernel : availableKernels())
    {
        // The same layer serves both runs; each prepare starts the following run from the same
        // state.
        auto& layer = model.layers[0];
        layer.prepare (lstmDelayForSampleRate (48000.0));
        const auto at48 = runSteps (layer, even, 0.6f, *kernel);
        layer.prepare (lstmDelayForSampleRate (96000.0));
        const auto at96 = runSteps (layer, input, 0.6f, *kernel);

        // Exact equality, not a tolerance: the odd samples at 96 kHz must not disturb the
        // recurrence seen by the even ones.
        for (size_t k = 0; k < even.size(); ++k)
            ASSERT_EQ (at96[2 * k], at48[k]) << kernel->name << " sample " << k;
    }
}

TEST (LstmLayer, ANewLayerIsUsableAndAResetOneAnswersWithItsBiases)
{
    // A layer that never loaded a model can still be stepped, and its dense output is exactly 0.
    LstmLayer fresh;
    EXPECT_EQ (fresh.delayIndex, 1);
    lstmStep (fresh, 0.5f, 0.5f);
    EXPECT_EQ (denseForward (fresh), 0.0f);

    const auto golden = readGolden();
    RnnAmpModel model;
    load (model, golden);
    auto& layer = model.layers[1];
    // Layer 1 is disturbed first, so the following reset has state to clear.
    lstmStep (layer, 0.3f, 0.2f);
    layer.reset();
    lstmStep (layer, 0.0f, 0.0f);
    // From zero state with zero input and conditioning, only the biases shape the answer, so it is
    // not 0.
    const float zeroStateResponse = denseForward (layer);
    EXPECT_NE (zeroStateResponse, 0.0f);

    LstmLayer& other = model.layers[0];
    lstmStep (other, 0.0f, 0.0f);
    // Layer 0 has not been stepped since the load; matching it shows that reset returns to the
    // loaded state, given identical weights in both layers.
    EXPECT_EQ (denseForward (other), zeroStateResponse);
}

// Every kernel, mono and stereo, against the reference step used sample by sample, per side, on every
// model, at the trained rate and at a rate with a fractional delay, in runs of odd lengths. The two sides get
// different input and conditioning, so a side reading the other's state or input shows.
TEST (LstmKernels, EveryKernelMatchesTheReferenceStepPerSide)
{
    const auto& reference = lstm::referencePortableKernel();
    // These lengths add up to 1577, exactly the input length, so one cycle of pieces covers the
    // whole run and crosses many kernel block edges.
    const int runLengths[] = { 1, 7, 33, 255, 256, 1023, 2 };
    // The trained rate, and 88.2 kHz, whose delay of 1.8375 needs interpolation.
    const double rates[] = { 48000.0, 88200.0 };
    float worst = 0.0f;

    for (const auto& [modelName, text] : modelTexts())
    {
        // Two copies of each model, one run by the reference step and one by the kernel under
        // test.
        RnnAmpModel expectedModel, model;
        loadRnnModel (expectedModel, text.data(), text.size());
        loadRnnModel (model, text.data(), text.size());

        for (const double rate : rates)
        {
            // Different signals, amplitudes and conditioning per side, so a side reading the
            // other's data gives a wrong result.
            const std::vector<float> inputs[2] = { noise (1577, 11, 0.9f), noise (1577, 12, 0.5f) };
            const float conditioning[2] = { 0.25f, 0.9f };
            std::vector<float> expected[2];
            for (int side = 0; side < 2; ++side)
            {
                auto& layer = expectedModel.layers[(size_t) side];
                layer.prepare (lstmDelayForSampleRate (rate));
                expected[side] = runSteps (layer, inputs[side], conditioning[side], reference);
            }

            for (const auto* kernel : availableKernels())
            {
                for (const bool stereo : { false, true })
                {
                    std::vector<float> out[2] = { inputs[0], inputs[1] };
                    // Prepared again before every kernel and mode, so each run starts from the
                    // state the expected run began with.
                    for (auto& layer : model.layers)
                        layer.prepare (lstmDelayForSampleRate (rate));

                    size_t start = 0;
                    for (int piece = 0; start < out[0].size(); ++piece)
                    {
                        const auto n = std::min ((size_t) runLengths[(size_t) piece % std::size (runLengths)],
                                                 out[0].size() - start);
                        const std::vector<float> left (n, conditioning[0]), right (n, conditioning[1]);
                        if (stereo)
                        {
                            // Both sides are run in one call through the kernel's stereo entry
                            // point.
                            lstmRunStereo (model.layers[0], model.layers[1], out[0].data() + start,
                                           out[1].data() + start, left.data(), right.data(), (int) n, *kernel);
                        }
                        else
                        {
                            // The mono form runs each side's layer separately.
                            lstmRun (model.layers[0], out[0].data() + start, left.data(), (int) n, *kernel);
                            lstmRun (model.layers[1], out[1].data() + start, right.data(), (int) n, *kernel);
                        }
                        start += n;
                    }

                    for (int side = 0; side < 2; ++side)
                        for (size_t i = 0; i < out[side].size(); ++i)
                        {
                            const float deviation = std::abs (out[side][i] - expected[side][i]);
                            // The largest deviation over all models, rates, kernels and modes,
                            // printed at the end.
                            worst = std::max (worst, deviation);
                            ASSERT_LE (deviation, 1e-5f)
                                << modelName << ", " << kernel->name << (stereo ? " stereo" : " mono") << ", " << rate
                                << " Hz, side " << side << ", sample " << i;
                        }

                    // A step and the dense unit after a run continue where the run left off.
                    for (int side = 0; side < 2; ++side)
                    {
                        auto& layer = model.layers[(size_t) side];
                        auto& expectedLayer = expectedModel.layers[(size_t) side];
                        lstmStep (layer, 0.3f, conditioning[side], *kernel);
                        lstmStep (expectedLayer, 0.3f, conditioning[side], reference);
                        EXPECT_NEAR (denseForward (layer, *kernel), denseForward (expectedLayer, reference), 1e-5f)
                            << modelName << ", " << kernel->name << ", " << rate << " Hz, side " << side;
                        // Brings the expected layer back to its state after the input run, so that
                        // the next kernel's continuation check compares against the right state.
                        expectedLayer.prepare (lstmDelayForSampleRate (rate));
                        runSteps (expectedLayer, inputs[side], conditioning[side], reference);
                    }
                }
            }
        }
    }
    std::printf ("largest deviation of any kernel from the reference step: %.3g\n", (double) worst);
}

// Not a number on one side stays on that side: the other side's output is the same as without it, nothing
// faults, and a reset brings the side back.
TEST (LstmKernels, NotANumberOnOneSideLeavesTheOtherAlone)
{
    const auto golden = readGolden();
    for (const auto* kernel : availableKernels())
    {
        RnnAmpModel model, clean;
        load (model, golden);
        load (clean, golden);
        auto left = noise (300, 5, 0.8f), right = noise (300, 6, 0.8f);
        auto cleanLeft = left, cleanRight = right;
        // A single NaN on the left at sample 40.
        left[40] = std::numeric_limits<float>::quiet_NaN();
        const std::vector<float> conditioning (left.size(), 0.5f);

        lstmRunStereo (model.layers[0], model.layers[1], left.data(), right.data(), conditioning.data(),
                       conditioning.data(), (int) left.size(), *kernel);
        lstmRunStereo (clean.layers[0], clean.layers[1], cleanLeft.data(), cleanRight.data(), conditioning.data(),
                       conditioning.data(), (int) left.size(), *kernel);
        // Exact equality: the right side must be untouched by the left side's NaN.
        EXPECT_EQ (right, cleanRight) << kernel->name;
        // The NaN stays in the left side's recurrent state and shows in the next sample.
        EXPECT_TRUE (std::isnan (left[41])) << kernel->name << ": the left side carries the fault on";

        // Only layer 0 is reset, and new input through it must come out finite again.
        model.layers[0].reset();
        auto after = noise (64, 8, 0.8f);
        lstmRun (model.layers[0], after.data(), conditioning.data(), (int) after.size(), *kernel);
        EXPECT_TRUE (std::all_of (after.begin(), after.end(), [] (float x) { return std::isfinite (x); }))
            << kernel->name;
    }
}

// The amplifier's model in stereo goes through the stereo kernel: its sides equal two mono runs of the
// reference, the conditioning ramping on both.
TEST (LstmKernels, StereoAmpModelMatchesTheReferenceSideBySide)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource ("TORVA_CH_1_json", size);
    ASSERT_NE (data, nullptr);
    RnnAmpModel model, reference;
    for (auto* m : { &model, &reference })
    {
        loadRnnModel (*m, data, (size_t) size);
        m->prepare (48000.0);
        // Both models are set up identically, including the conditioning target that they ramp
        // toward.
        m->reset (true);
        m->setConditioningTarget (0.8f);
    }
    reference.setKernel (lstm::referencePortableKernel());
    // Guards against comparing a path with itself: the default stereo kernel must differ from the
    // reference one.
    ASSERT_NE (model.getKernel().runStereo, reference.getKernel().runStereo);

    std::vector<float> sides[2] = { noise (3000, 21, 0.7f), noise (3000, 22, 0.7f) };
    auto expected = sides;
    // 3000 = 9 × 333 + 3, so the last block has only 3 samples.
    for (int start = 0; start < 3000; start += 333)
    {
        const int n = std::min (333, 3000 - start);
        float* channels[] = { sides[0].data() + start, sides[1].data() + start };
        float* expectedChannels[] = { expected[0].data() + start, expected[1].data() + start };
        model.process (channels, n, 2);
        reference.process (expectedChannels, n, 2);
    }
    for (int side = 0; side < 2; ++side)
        for (size_t i = 0; i < sides[side].size(); ++i)
            ASSERT_NEAR (sides[side][i], expected[side][i], 1e-5f) << "side " << side << ", sample " << i;
}

//==============================================================================
TEST (RnnModelLoader, EmbeddedModelsLoad)
{
    for (const char* name : { "TORVA_CH_1_json", "TORVA_CH_2_json" })
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (name, size);
        ASSERT_NE (data, nullptr) << name;
        RnnAmpModel model;
        EXPECT_NO_THROW (loadRnnModel (model, data, (size_t) size)) << name;
        // The weights must be finite and not all zero.
        EXPECT_TRUE (model.layers[0].weights.allFinite()) << name;
        EXPECT_GT (model.layers[0].weights.cwiseAbs().maxCoeff(), 0.0f) << name;
        // The loader fills both layers from the same file.
        EXPECT_EQ (model.layers[0].weights, model.layers[1].weights) << name;
    }
}

TEST (RnnModelLoader, ReordersGateBlocksAndFoldsTheBiases)
{
    // Each PyTorch row carries its own number so the internal position of every value can be read back.
    json doc;
    auto& sd = doc["state_dict"];
    json ih = json::array(), hh = json::array(), bih = json::array(), bhh = json::array();
    // 80 rows are four gate blocks of 20 hidden units; each input row has two columns and each
    // recurrent row 20.
    for (int r = 0; r < 80; ++r)
    {
        ih.push_back ({ r, 1000 + r });
        json row = json::array();
        for (int k = 0; k < 20; ++k)
            row.push_back (2000 + 100 * k + r);
        hh.push_back (row);
        bih.push_back (r);
        bhh.push_back (0.5 * r);
    }
    sd["rec.weight_ih_l0"] = ih;
    sd["rec.weight_hh_l0"] = hh;
    sd["rec.bias_ih_l0"] = bih;
    sd["rec.bias_hh_l0"] = bhh;
    json lin = json::array();
    for (int k = 0; k < 20; ++k)
        lin.push_back (k);
    sd["lin.weight"] = json::array ({ lin });
    sd["lin.bias"] = { 7.0 };

    RnnAmpModel model;
    load (model, doc);
    const auto& w = model.layers[0].weights;

    // internal forget <- rows 20-39, input <- 0-19, output <- 60-79, candidate <- 40-59
    const int source[4] = { 20, 0, 60, 40 };
    // Internal columns: 0 and 1 from the input weights, 2 to 21 recurrent, 22 the two biases
    // summed; e.g. row 25 maps to r = 5 and holds 5, 1005, 2505 in column 7 and 5 + 2.5 = 7.5.
    for (int block = 0; block < 4; ++block)
        for (int k = 0; k < 20; ++k)
        {
            const int row = block * 20 + k, r = source[block] + k;
            ASSERT_EQ (w (row, 0), (float) r);
            ASSERT_EQ (w (row, 1), (float) (1000 + r));
            ASSERT_EQ (w (row, 2 + 5), (float) (2000 + 500 + r));
            ASSERT_EQ (w (row, 22), 1.5f * (float) r);
        }
    // Checked on layer 1, which shows that the dense unit is loaded there as well.
    EXPECT_EQ (model.layers[1].denseWeights[19], 19.0f);
    EXPECT_EQ (model.layers[1].denseBias, 7.0f);
}

TEST (RnnModelLoader, BadFilesThrowNamingThePointerAndLeaveTheModelAlone)
{
    const auto golden = readGolden();
    struct Case
    {
        const char* what;
        std::function<void (json&)> spoil;
        const char* pointer;
    };
    // Each case breaks one thing and names the JSON pointer that the error message must contain;
    // with no state dictionary the first key looked up is reported, and 1e300 is beyond float
    // range.
    const Case cases[] = {
        { "missing recurrent weights", [] (json& d) { d["state_dict"].erase ("rec.weight_hh_l0"); },
          "/state_dict/rec.weight_hh_l0" },
        { "no state dictionary", [] (json& d) { d.erase ("state_dict"); }, "/state_dict/rec.weight_ih_l0" },
        { "79 input rows", [] (json& d) { d["state_dict"]["rec.weight_ih_l0"].erase (0); },
          "/state_dict/rec.weight_ih_l0" },
        { "3 input columns", [] (json& d) { d["state_dict"]["rec.weight_ih_l0"][5].push_back (0.1); },
          "/state_dict/rec.weight_ih_l0" },
        { "hidden size 21", [] (json& d) { d["state_dict"]["rec.weight_hh_l0"][79].push_back (0.1); },
          "/state_dict/rec.weight_hh_l0" },
        { "81 biases", [] (json& d) { d["state_dict"]["rec.bias_hh_l0"].push_back (0.1); },
          "/state_dict/rec.bias_hh_l0" },
        { "bias is a number", [] (json& d) { d["state_dict"]["rec.bias_ih_l0"] = 0.5; }, "/state_dict/rec.bias_ih_l0" },
        { "dense of 19", [] (json& d) { d["state_dict"]["lin.weight"][0].erase (0); }, "/state_dict/lin.weight" },
        { "empty dense bias", [] (json& d) { d["state_dict"]["lin.bias"] = json::array(); }, "/state_dict/lin.bias" },
        { "text for a weight", [] (json& d) { d["state_dict"]["rec.weight_hh_l0"][3][4] = "0.1"; },
          "/state_dict/rec.weight_hh_l0" },
        { "weight beyond float", [] (json& d) { d["state_dict"]["lin.weight"][0][2] = 1e300; },
          "/state_dict/lin.weight" },
    };

    RnnAmpModel model;
    load (model, golden);
    // Snapshot of the weights from a good load, to confirm that failed loads leave them unchanged.
    const LstmLayer::WeightMatrix before = model.layers[0].weights;

    for (const auto& c : cases)
    {
        auto doc = golden;
        c.spoil (doc);
        const auto text = doc.dump();
        try
        {
            loadRnnModel (model, text.c_str());
            // Reached only if the load did not throw.
            ADD_FAILURE() << c.what << ": no exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE (std::string (e.what()).find (c.pointer), std::string::npos) << c.what << ": " << e.what();
        }
        // A failed load must leave the previously loaded weights as they were.
        EXPECT_EQ (model.layers[0].weights, before) << c.what;
    }

    // Truncated JSON and empty text must also throw runtime_error and change nothing.
    EXPECT_THROW (loadRnnModel (model, "{\"state_dict\": [1, 2"), std::runtime_error);
    EXPECT_THROW (loadRnnModel (model, ""), std::runtime_error);
    EXPECT_EQ (model.layers[0].weights, before);
}
