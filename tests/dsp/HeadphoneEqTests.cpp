// Headphone correction: the model table, selection by name, the response across rates, low device rates,
// and mono processing.
#include <gtest/gtest.h>

#include "../support/StageHarness.h"
#include "dsp/headphones/HeadphoneEq.h"
#include "../support/TestHelpers.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

// Steady-state gain in dB of channel 0 for a sine, measured by running audio through the equaliser.
double measuredGainDb (HeadphoneEq& eq, double fs, double frequency)
{
    // Clears the filter state so each call measures from rest and no tail from an earlier
    // frequency or rate leaks into this one.
    eq.reset();
    // One second to settle and one to measure, e.g. 48000 samples each at 48 kHz, so the
    // transients of the narrow bands have died away before any energy is counted.
    const int settle = (int) fs, measure = (int) fs;
    std::vector<float> x ((size_t) (settle + measure));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.25f * (float) std::sin (2.0 * pi * frequency * (double) i / fs);
    // y is filtered in place while x stays untouched as the reference for the same samples.
    std::vector<float> y = x;
    // Runs the signal through as one channel in 512-sample blocks, the way the audio thread would
    // hand it over.
    runInBlocks (y, 512, [&] (float* const* channels, int n) { eq.process (channels, n, 1); });

    // Only the second half is summed, so the gain is the steady-state ratio; both sums cover the
    // same samples, so the part-period at the edges cancels.
    double inEnergy = 0.0, outEnergy = 0.0;
    for (size_t i = (size_t) settle; i < y.size(); ++i)
    {
        inEnergy += (double) x[i] * x[i];
        outEnergy += (double) y[i] * y[i];
    }
    // A power ratio in dB, e.g. output energy twice the input energy gives 10·log10(2) ≈ 3.01 dB.
    return 10.0 * std::log10 (outEnergy / inEnergy);
}

// Seeded generator, so the same seed always yields the same samples; different seeds give the two
// channels different signals.
std::vector<float> noise (int n, float level, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-level, level);
    std::vector<float> v ((size_t) n);
    for (auto& s : v)
        s = u (rng);
    return v;
}

// One expected row of a model: the band's frequency, its Q and its gain in dB.
struct Band
{
    float hz, q, db;
};
} // namespace

TEST (HeadphoneTable, HoldsTheModelsInChooserOrderWithTheirBands)
{
    // Index 0 is the entry that switches the correction off; the rest follow the order in which
    // models are offered.
    const char* const expected[33][2] = {
        { "NONE", "NONE" },
        { "SENNHEISER", "HD280 PRO" },
        { "SENNHEISER", "HD599" },
        { "SENNHEISER", "HD600" },
        { "SENNHEISER", "HD650" },
        { "SENNHEISER", "HD25" },
        { "SENNHEISER", "HD201" },
        { "BEYERDYNAMIC", "DT770 PRO" },
        { "BEYERDYNAMIC", "DT700 PRO X" },
        { "BEYERDYNAMIC", "DT990 PRO" },
        { "BEYERDYNAMIC", "DT900 PRO X" },
        { "BEYERDYNAMIC", "DT880 PRO" },
        { "BEYERDYNAMIC", "DT1990 PRO" },
        { "SONY", "MDR-7506" },
        { "SUPERLUX", "HD681 EVO" },
        { "SUPERLUX", "HD681" },
        { "SUPERLUX", "HD660 PRO" },
        { "AUDIO-TECHNICA", "M50 X" },
        { "AUDIO-TECHNICA", "M40 X" },
        { "AUDIO-TECHNICA", "M30 X" },
        { "AKG", "K-701" },
        { "AKG", "K-702" },
        { "AKG", "K-371" },
        { "AKG", "K-240 MKII/STUDIO" },
        { "AKG", "K-361" },
        { "AKG", "K-271 MKII" },
        { "AKG", "K-52" },
        { "AKG", "K-92" },
        { "AKG", "K-72" },
        { "SHURE", "SRH440" },
        { "SHURE", "SRH840" },
        { "MONOPRICE", "M1060" },
        { "PHILIPS", "FIDELIO X2HR" },
    };

    HeadphoneEq eq;
    const auto& models = eq.getModels();
    // Asserted before the loop so that expected[i] is never read past its 33 rows.
    ASSERT_EQ (models.size(), 33u);

    for (size_t i = 0; i < models.size(); ++i)
    {
        SCOPED_TRACE (models[i].model);
        EXPECT_EQ (models[i].brand, expected[i][0]);
        EXPECT_EQ (models[i].model, expected[i][1]);
        // The off entry has no real design, so the band rules below do not apply to it.
        if (i == 0)
            continue;

        // Shelves at fixed corners, peaks in the audible range, no band without a real design.
        EXPECT_EQ (models[i].frequencyHz[0], 105.0f);
        // Bands 0 and 9 are the shelves and are pinned exactly: corners at 105 Hz and 10 kHz, both
        // with Q 0.7.
        EXPECT_EQ (models[i].q[0], 0.7f);
        EXPECT_EQ (models[i].frequencyHz[9], 10000.0f);
        EXPECT_EQ (models[i].q[9], 0.7f);
        // Bands 1 to 8 are the peaks; each must lie within 20 Hz to 10 kHz with Q above 0.1 and at
        // most 6.
        for (int k = 1; k < 9; ++k)
        {
            EXPECT_GE (models[i].frequencyHz[k], 20.0f);
            EXPECT_LE (models[i].frequencyHz[k], 10000.0f);
            EXPECT_GT (models[i].q[k], 0.1f);
            EXPECT_LE (models[i].q[k], 6.0f);
        }
    }

    // A spot check: a model's index and all ten bands it must hold exactly.
    struct Given
    {
        int index;
        Band bands[10];
    };
    // The off entry holds a neutral placeholder of 500 Hz, Q 1 and 0 dB in every band; the other
    // rows show that the peaks are stored in table order, not sorted by frequency.
    const Given given[] = {
        { 0,
          { { 500, 1, 0 },
            { 500, 1, 0 },
            { 500, 1, 0 },
            { 500, 1, 0 },
            { 500, 1, 0 },
            { 500, 1, 0 },
            { 500, 1, 0 },
            { 500, 1, 0 },
            { 500, 1, 0 },
            { 500, 1, 0 } } },
        { 3,
          { { 105, 0.7f, 6.2f },
            { 171, 0.9f, -1.7f },
            { 398, 0.63f, 1.6f },
            { 3095, 0.94f, -2.3f },
            { 4353, 5.08f, 3.7f },
            { 59, 4.12f, 0.7f },
            { 86, 2.17f, -0.3f },
            { 1494, 3.16f, -0.6f },
            { 2196, 6, 0.8f },
            { 10000, 0.7f, -2.1f } } },
        { 7,
          { { 105, 0.7f, 0.8f },
            { 217, 1.36f, 3.3f },
            { 3455, 4.47f, 4 },
            { 7232, 2.07f, -5.2f },
            { 9325, 3.72f, -4.8f },
            { 37, 3.12f, -0.5f },
            { 2407, 4.53f, -2.3f },
            { 5281, 6, 1.9f },
            { 9778, 1.96f, 4.9f },
            { 10000, 0.7f, -10.5f } } },
        { 19,
          { { 105, 0.7f, 13.4f },
            { 44, 0.36f, -13.9f },
            { 255, 1.72f, 6.6f },
            { 2062, 1.2f, -4 },
            { 4872, 2.56f, 7.4f },
            { 2998, 5.73f, -1.1f },
            { 3430, 6, 2 },
            { 6125, 4.59f, 3 },
            { 9775, 2.11f, -4.9f },
            { 10000, 0.7f, -5.4f } } },
    };
    for (const auto& g : given)
    {
        SCOPED_TRACE (models[(size_t) g.index].model);
        for (int k = 0; k < 10; ++k)
        {
            // Exact float comparison, since the table must hold these literals unchanged; the
            // message counts bands from 1.
            EXPECT_EQ (models[(size_t) g.index].frequencyHz[k], g.bands[k].hz) << "band " << k + 1;
            EXPECT_EQ (models[(size_t) g.index].q[k], g.bands[k].q) << "band " << k + 1;
            EXPECT_EQ (models[(size_t) g.index].gainDb[k], g.bands[k].db) << "band " << k + 1;
        }
    }
}

// Names are compared whole and byte for byte; no match turns the correction off.
TEST (HeadphoneSelection, ByExactName)
{
    struct Case
    {
        const char* name;
        int index;
    };
    // Matching is exact and whole: the lowercase spelling, the empty name and a name with a
    // trailing space all fall back to 0, and a name that is a prefix of another entry's name picks
    // index 15, not 14.
    const Case cases[] = { { "HD600", 3 },
                           { "hd600", 0 },
                           { "", 0 },
                           { "HD681", 15 },
                           { "HD681 EVO", 14 },
                           { "HD681 ", 0 },
                           { "K-240 MKII/STUDIO", 23 },
                           { "FIDELIO X2HR", 32 },
                           { "NONE", 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("\"") + c.name + "\"");
        HeadphoneEq eq;
        // Starts every case with the correction on, so a failed lookup must actively switch it off
        // rather than just leave the default.
        eq.selectModelByName ("M30 X");
        ASSERT_TRUE (eq.isEnabled());

        eq.selectModelByName (c.name);
        EXPECT_EQ (eq.getSelectedModel(), c.index);
        EXPECT_EQ (eq.isEnabled(), c.index != 0);
        // When nothing matches, the reported name is the off entry's, not the string that was
        // asked for.
        EXPECT_EQ (eq.getSelectedModelName(), c.index != 0 ? juce::String (c.name) : juce::String ("NONE"));
    }
}

// "NONE" switches the correction off and keeps the last design for a later model.
TEST (HeadphoneSelection, NoneLeavesTheBandsAlone)
{
    HeadphoneEq eq;
    // Designs the model at index 3 and records each band so that they can be compared after
    // switching off.
    eq.selectModelByName ("HD600");
    std::vector<BiquadFilter> designed;
    for (int k = 0; k < HeadphoneEq::numBands; ++k)
        designed.push_back (eq.getDesignedBand (k));
    EXPECT_NE (designed[4].b0, 1.0f); // the 4353 Hz peak is designed

    // Switching off must disable processing without rewriting any band's frequency or
    // coefficients.
    eq.selectModelByName ("NONE");
    EXPECT_FALSE (eq.isEnabled());
    EXPECT_EQ (eq.getSelectedModelName(), "NONE");
    for (int k = 0; k < HeadphoneEq::numBands; ++k)
    {
        const auto band = eq.getDesignedBand (k);
        EXPECT_EQ (band.frequency, designed[(size_t) k].frequency);
        EXPECT_EQ (band.b0, designed[(size_t) k].b0);
        EXPECT_EQ (band.a1, designed[(size_t) k].a1);
        EXPECT_EQ (band.a2, designed[(size_t) k].a2);
    }
}

// Selection runs on the message thread while the audio thread filters: every block must be filtered by one
// whole design, never by bands of two models mixed. Each block here is an impulse from rest, so its output
// is the impulse response of whichever design was in force.
TEST (HeadphoneSelection, ChangesWhileAudioRunsNeverMixTwoDesigns)
{
    constexpr int n = 64;
    // Builds a separate equaliser per model and records its 64-sample impulse response; these two
    // responses are the only outputs a correct block can have.
    auto impulseResponseOf = [] (const char* model)
    {
        HeadphoneEq eq;
        eq.selectModelByName (model);
        std::vector<float> y ((size_t) n, 0.0f);
        y[0] = 1.0f;
        float* channels[] = { y.data() };
        eq.process (channels, n, 1);
        return y;
    };
    const auto responseA = impulseResponseOf ("HD600");
    const auto responseB = impulseResponseOf ("M30 X");

    HeadphoneEq eq;
    eq.selectModelByName ("HD600");
    std::atomic<bool> running { true };
    // Flips between the two models as fast as it can until the reader clears running, so
    // selections land at any point during a block.
    std::thread messageThread (
        [&]
        {
        for (int i = 0; running.load(); ++i)
            eq.selectModelByName (i % 2 == 0 ? "M30 X" : "HD600");
    });

    int mixed = 0;
    std::vector<float> y ((size_t) n);
    for (int block = 0; block < 20000; ++block)
    {
        std::fill (y.begin(), y.end(), 0.0f);
        y[0] = 1.0f;
        float* channels[] = { y.data() };
        // Back to rest before every block, so the output depends only on the design in force and
        // can be compared exactly.
        eq.reset();
        eq.process (channels, n, 1);
        // Exact vector comparison: an output equal to neither response means some bands of one
        // model ran with some of the other.
        if (y != responseA && y != responseB)
            ++mixed;
    }
    running = false;
    messageThread.join();
    EXPECT_EQ (mixed, 0);
}

// prepare redesigns the selected model at the new rate, so it sounds the same. (Below about 50 Hz the
// single-precision band designs themselves drift apart between rates by a tenth of a dB or more.)
TEST (HeadphoneResponse, IsTheSameAt48And96kHz)
{
    for (const char* model : { "HD600", "DT770 PRO", "M30 X" })
    {
        SCOPED_TRACE (model);
        HeadphoneEq eq;
        eq.selectModelByName (model);
        eq.prepare (48000.0);
        // All probe frequencies lie above the roughly 50 Hz region where the single-precision
        // designs themselves differ between rates.
        for (const double frequency : { 60.0, 105.0, 250.0, 1000.0, 2500.0 })
        {
            const double at48 = measuredGainDb (eq, 48000.0, frequency);
            // Re-prepares at 96 kHz for the second measurement and then goes back to 48 kHz, so
            // every frequency starts from the same rate.
            eq.prepare (96000.0);
            const double at96 = measuredGainDb (eq, 96000.0, frequency);
            eq.prepare (48000.0);
            // Within 0.1 dB at every probe frequency, for each of the three models.
            EXPECT_NEAR (at48, at96, 0.1) << frequency << " Hz";
        }
    }
}

// A 16 kHz headset puts the upper bands past 0.45 of the rate, where they would blow up.
TEST (HeadphoneResponse, StaysFiniteAtLowDeviceRates)
{
    // Both orders are tried, because the design can be made when the model is chosen or when the
    // rate arrives; at 16 kHz, 0.45 of the rate is 7200 Hz, and this model's bands at 7232, 9325,
    // 9778 and 10000 Hz all lie above it.
    for (const double fs : { 8000.0, 16000.0, 22050.0 })
        for (const bool selectFirst : { false, true })
        {
            SCOPED_TRACE (std::to_string (fs) + (selectFirst ? " selected before prepare" : " prepared first"));
            HeadphoneEq eq;
            if (selectFirst)
                eq.selectModelByName ("DT770 PRO");
            eq.prepare (fs);
            eq.reset();
            if (! selectFirst)
                eq.selectModelByName ("DT770 PRO");

            // Two seconds of noise at 0.5, the same in both channels.
            auto left = noise ((int) fs * 2, 0.5f, 7);
            auto right = left;
            bool finite = true;
            float peak = 0.0f;
            runInBlocks (left, right, 256,
                         [&] (float* const* channels, int n)
                         {
                eq.process (channels, n, 2);
                for (int i = 0; i < n; ++i)
                {
                    // Finiteness is checked on both channels; the peak is taken from channel 0
                    // only.
                    finite = finite && std::isfinite (channels[0][i]) && std::isfinite (channels[1][i]);
                    peak = std::max (peak, std::abs (channels[0][i]));
                }
            });
            EXPECT_TRUE (finite);
            // Bounded above, so nothing blew up, and above 0.05, so the upper bands were not
            // handled by muting the output.
            EXPECT_LT (peak, 8.0f);
            EXPECT_GT (peak, 0.05f);
        }
}

// Mono input: only channel 0's bands run (and channel 1 is left for the later copy), so channel 1's
// bands start from rest when stereo processing begins.
TEST (HeadphoneChannels, MonoRunsChannelZeroOnly)
{
    HeadphoneEq eq, fresh;
    eq.selectModelByName ("HD600");
    fresh.selectModelByName ("HD600");

    auto mono = noise (4096, 0.5f, 1);
    // Channel 1 is filled with a known constant so that any write to it during mono processing
    // shows.
    std::vector<float> untouched (4096, 0.25f);
    {
        float* channels[] = { mono.data(), untouched.data() };
        // One channel only, although two buffers are passed.
        eq.process (channels, 4096, 1);
    }
    for (const float s : untouched)
        ASSERT_EQ (s, 0.25f);

    // Different seeds give the two stereo channels different content.
    auto left = noise (1024, 0.5f, 2);
    auto right = noise (1024, 0.5f, 3);
    auto freshLeft = left, freshRight = right;
    float* channels[] = { left.data(), right.data() };
    float* freshChannels[] = { freshLeft.data(), freshRight.data() };
    // fresh has never processed audio; if channel 1 of eq still starts from rest, the right
    // outputs match bit for bit.
    eq.process (channels, 1024, 2);
    fresh.process (freshChannels, 1024, 2);

    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (right[(size_t) i], freshRight[(size_t) i]) << "sample " << i;
    EXPECT_NE (left[5], freshLeft[5]); // channel 0 carries on from the mono history
}

// All bands of both channels run in one sample loop: the result must be bit for bit that of the plain form,
// one pass per band over the block, on plucked guitar notes in blocks of every awkward size, at rates where some
// bands are bypassed too, and across a change of model.
TEST (HeadphoneChannels, FusedBandsMatchOnePassPerBandBitForBit)
{
    // Three seconds at 48 kHz; the same sample count is used at every rate.
    const int length = 3 * 48000;
    const auto input = torva::test::pluckedNotes (length, 48000.0, 1);
    // Channel 1 gets the same notes 1000 samples later, so the channels differ and a fused loop
    // that crossed them over would show.
    std::vector<float> delayedInput ((size_t) length, 0.0f);
    std::copy (input.begin(), input.end() - 1000, delayedInput.begin() + 1000);
    // The sizes include empty blocks, single samples and odd lengths, and the list is cycled: each
    // full cycle covers 1351 samples.
    const int blockSizes[] = { 0, 1, 7, 256, 0, 1023, 64 };

    for (const double fs : { 16000.0, 48000.0, 96000.0 })
        for (const int numChannels : { 1, 2 })
        {
            SCOPED_TRACE (std::to_string (fs) + " Hz, " + std::to_string (numChannels) + " channel(s)");
            HeadphoneEq eq;
            eq.prepare (fs);
            eq.selectModelByName ("DT770 PRO");

            // Per-channel copies of the designed bands, each run as its own pass over the block as
            // the plain reference.
            BiquadFilter reference[2][HeadphoneEq::numBands];
            bool bypassed[HeadphoneEq::numBands] {};
            // Copies the new coefficients but keeps each band's running state across a model
            // change, and clears it for bands the equaliser bypasses; the comparison holds only if
            // the fused path treats state the same way.
            auto takeDesign = [&]
            {
                for (int k = 0; k < HeadphoneEq::numBands; ++k)
                {
                    bypassed[k] = eq.isBandBypassed (k);
                    for (auto& channel : reference)
                    {
                        const float z1 = channel[k].z1, z2 = channel[k].z2;
                        channel[k] = eq.getDesignedBand (k);
                        channel[k].z1 = bypassed[k] ? 0.0f : z1;
                        channel[k].z2 = bypassed[k] ? 0.0f : z2;
                    }
                }
            };
            takeDesign();

            // Both paths start from identical buffers per channel.
            std::vector<float> fused[2] = { input, delayedInput }, plain[2] = { input, delayedInput };
            int start = 0;
            for (int block = 0; start < length; ++block)
            {
                // Switches model partway through: block 40 comes after five full cycles and five
                // more blocks, 6755 + 264 = 7019 samples.
                if (block == 40)
                {
                    eq.selectModelByName ("M30 X");
                    takeDesign();
                }
                // Clamped so the last block stops at the end; the zero entries produce empty
                // process calls.
                const int n = std::min (blockSizes[block % (int) std::size (blockSizes)], length - start);
                float* channels[] = { fused[0].data() + start, fused[1].data() + start };
                eq.process (channels, n, numChannels);
                // Only numChannels channels are filtered, so in the mono runs channel 1 stays as
                // input in both paths.
                for (int c = 0; c < numChannels; ++c)
                    for (int k = 0; k < HeadphoneEq::numBands; ++k)
                        if (! bypassed[k])
                            reference[c][k].process (plain[c].data() + start, n);
                start += n;
            }

            // Both channels are compared, including the untouched one in mono; memcmp demands
            // identical bits, stricter than float equality, which lets -0 equal +0.
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ (std::memcmp (fused[c].data(), plain[c].data(), sizeof (float) * (size_t) length), 0)
                    << "channel " << c;
            // Guards against a pass in which neither path filtered anything.
            EXPECT_NE (fused[0], input);
        }
}
