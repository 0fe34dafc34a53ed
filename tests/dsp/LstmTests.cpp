// The LSTM layer: exactness against PyTorch, the sample-rate correction, the model loader's checks and
// the agreement of the portable and AVX2 builds of the step.
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "dsp/amp/RnnAmpModel.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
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
    std::ifstream file (std::string (TORVA_TEST_DATA_DIR) + "/lstm_golden.json");
    EXPECT_TRUE (file.good());
    return json::parse (file);
}

void load (RnnAmpModel& model, const json& document)
{
    const auto text = document.dump();
    loadRnnModel (model, text.c_str());
}

std::vector<const lstm::Kernel*> availableKernels()
{
    std::vector<const lstm::Kernel*> kernels { &lstm::portableKernel() };
    if (lstm::avx2Kernel() != nullptr)
        kernels.push_back (lstm::avx2Kernel());
    return kernels;
}

// Plain per-sample use of the layer: step, dense unit, skip connection.
std::vector<float> runSteps (LstmLayer& layer, const std::vector<float>& input, float conditioning,
                             const lstm::Kernel& kernel)
{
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

    for (const auto* kernel : availableKernels())
    {
        for (const auto& c : golden.at ("cases"))
        {
            const float conditioning = c.at ("conditioning").get<float>();
            const auto expected = c.at ("output").get<std::vector<double>>();
            ASSERT_EQ (expected.size(), input.size());

            for (auto& layer : model.layers)
            {
                layer.reset();
                const auto out = runSteps (layer, input, conditioning, *kernel);
                for (size_t i = 0; i < out.size(); ++i)
                    ASSERT_NEAR (out[i], expected[i], 1e-5) << kernel->name << " cond " << conditioning << " sample " << i;
            }

            // The block runner used by the amplifier does the same.
            auto block = input;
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
    struct Case { double rate; int delayIndex; float newer; float older; };
    const Case cases[] = {
        { 44100.0, 1, 1.0f, 0.0f },     // below the trained rate: uncorrected
        { 48000.0, 1, 1.0f, 0.0f },
        { 88200.0, 1, 0.1625f, 0.8375f },
        { 96000.0, 2, 1.0f, 0.0f },
        { 176400.0, 3, 0.325f, 0.675f },
        { 192000.0, 4, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        LstmLayer layer;
        layer.prepare (lstmDelayForSampleRate (c.rate));
        EXPECT_EQ (layer.delayIndex, c.delayIndex) << c.rate;
        EXPECT_NEAR (layer.weightNewer, c.newer, 1e-5f) << c.rate;
        EXPECT_NEAR (layer.weightOlder, c.older, 1e-5f) << c.rate;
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
        auto& layer = model.layers[0];
        layer.prepare (lstmDelayForSampleRate (48000.0));
        const auto at48 = runSteps (layer, even, 0.6f, *kernel);
        layer.prepare (lstmDelayForSampleRate (96000.0));
        const auto at96 = runSteps (layer, input, 0.6f, *kernel);

        for (size_t k = 0; k < even.size(); ++k)
            ASSERT_EQ (at96[2 * k], at48[k]) << kernel->name << " sample " << k;
    }
}

TEST (LstmLayer, ANewLayerIsUsableAndAResetOneAnswersWithItsBiases)
{
    LstmLayer fresh;
    EXPECT_EQ (fresh.delayIndex, 1);
    lstmStep (fresh, 0.5f, 0.5f);
    EXPECT_EQ (denseForward (fresh), 0.0f);

    const auto golden = readGolden();
    RnnAmpModel model;
    load (model, golden);
    auto& layer = model.layers[1];
    lstmStep (layer, 0.3f, 0.2f);
    layer.reset();
    lstmStep (layer, 0.0f, 0.0f);
    const float zeroStateResponse = denseForward (layer);
    EXPECT_NE (zeroStateResponse, 0.0f);

    LstmLayer& other = model.layers[0];
    lstmStep (other, 0.0f, 0.0f);
    EXPECT_EQ (denseForward (other), zeroStateResponse);
}

TEST (LstmLayer, PortableAndAvx2BuildsAgree)
{
    if (lstm::avx2Kernel() == nullptr)
        GTEST_SKIP() << "this processor has no AVX2/FMA";

    int size = 0;
    const char* data = BinaryData::getNamedResource ("TORVA_CH_2_json", size);
    ASSERT_NE (data, nullptr);
    RnnAmpModel model;
    loadRnnModel (model, data, (size_t) size);

    auto input = noise (4000, 3, 1.0f);
    auto a = input, b = input;
    const std::vector<float> conditioning (input.size(), 0.9f);
    model.layers[0].reset();
    lstmRun (model.layers[0], a.data(), conditioning.data(), (int) a.size(), lstm::portableKernel());
    model.layers[0].reset();
    lstmRun (model.layers[0], b.data(), conditioning.data(), (int) b.size(), *lstm::avx2Kernel());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 1e-5f) << i;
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
        EXPECT_TRUE (model.layers[0].weights.allFinite()) << name;
        EXPECT_GT (model.layers[0].weights.cwiseAbs().maxCoeff(), 0.0f) << name;
        EXPECT_EQ (model.layers[0].weights, model.layers[1].weights) << name;
    }
}

TEST (RnnModelLoader, ReordersGateBlocksAndFoldsTheBiases)
{
    // Each PyTorch row carries its own number so the internal position of every value can be read back.
    json doc;
    auto& sd = doc["state_dict"];
    json ih = json::array(), hh = json::array(), bih = json::array(), bhh = json::array();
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
    for (int block = 0; block < 4; ++block)
        for (int k = 0; k < 20; ++k)
        {
            const int row = block * 20 + k, r = source[block] + k;
            ASSERT_EQ (w (row, 0), (float) r);
            ASSERT_EQ (w (row, 1), (float) (1000 + r));
            ASSERT_EQ (w (row, 2 + 5), (float) (2000 + 500 + r));
            ASSERT_EQ (w (row, 22), 1.5f * (float) r);
        }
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
    const Case cases[] = {
        { "missing recurrent weights", [] (json& d) { d["state_dict"].erase ("rec.weight_hh_l0"); }, "/state_dict/rec.weight_hh_l0" },
        { "no state dictionary", [] (json& d) { d.erase ("state_dict"); }, "/state_dict/rec.weight_ih_l0" },
        { "79 input rows", [] (json& d) { d["state_dict"]["rec.weight_ih_l0"].erase (0); }, "/state_dict/rec.weight_ih_l0" },
        { "3 input columns", [] (json& d) { d["state_dict"]["rec.weight_ih_l0"][5].push_back (0.1); }, "/state_dict/rec.weight_ih_l0" },
        { "hidden size 21", [] (json& d) { d["state_dict"]["rec.weight_hh_l0"][79].push_back (0.1); }, "/state_dict/rec.weight_hh_l0" },
        { "81 biases", [] (json& d) { d["state_dict"]["rec.bias_hh_l0"].push_back (0.1); }, "/state_dict/rec.bias_hh_l0" },
        { "bias is a number", [] (json& d) { d["state_dict"]["rec.bias_ih_l0"] = 0.5; }, "/state_dict/rec.bias_ih_l0" },
        { "dense of 19", [] (json& d) { d["state_dict"]["lin.weight"][0].erase (0); }, "/state_dict/lin.weight" },
        { "empty dense bias", [] (json& d) { d["state_dict"]["lin.bias"] = json::array(); }, "/state_dict/lin.bias" },
        { "text for a weight", [] (json& d) { d["state_dict"]["rec.weight_hh_l0"][3][4] = "0.1"; }, "/state_dict/rec.weight_hh_l0" },
        { "weight beyond float", [] (json& d) { d["state_dict"]["lin.weight"][0][2] = 1e300; }, "/state_dict/lin.weight" },
    };

    RnnAmpModel model;
    load (model, golden);
    const LstmLayer::WeightMatrix before = model.layers[0].weights;

    for (const auto& c : cases)
    {
        auto doc = golden;
        c.spoil (doc);
        const auto text = doc.dump();
        try
        {
            loadRnnModel (model, text.c_str());
            ADD_FAILURE() << c.what << ": no exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE (std::string (e.what()).find (c.pointer), std::string::npos) << c.what << ": " << e.what();
        }
        EXPECT_EQ (model.layers[0].weights, before) << c.what;
    }

    EXPECT_THROW (loadRnnModel (model, "{\"state_dict\": [1, 2"), std::runtime_error);
    EXPECT_THROW (loadRnnModel (model, ""), std::runtime_error);
    EXPECT_EQ (model.layers[0].weights, before);
}
