// The plate reverb: line lengths and tap lags, block-size independence, level 0 pass-through, decay time across
// rates, the spill-over tail, and a drop of sample rate without a reset.
#include <gtest/gtest.h>

#include "../support/StageHarness.h"
#include "../support/TestHelpers.h"
#include "dsp/echo/ZkReverb_I.h"

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
using torva::test::noise;
using torva::test::peakIn;

// A reverb bound to the real parameter layout, switched on, set up and reset as the processor does it.
struct BoundReverb : BoundStage<ZkReverb_I>
{
    explicit BoundReverb (double sampleRate, float level = 1.0f)
        : BoundStage (sampleRate, { { ParamId::isReverbOn, 1.0f }, { ParamId::reverbLevel, level } })
    {
    }

    void run (std::vector<float>& left, std::vector<float>& right, int numChannels, int block = 512)
    {
        runInBlocks (left, right, block,
                     [&] (float* const* channels, int n)
                     {
            if (stage.isOn())
                stage.process (channels, n, numChannels, false);
            else if (stage.isTailActive())
                stage.process (channels, n, numChannels, true);
        });
    }
};

double rmsIn (const std::vector<float>& v, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) v[(size_t) i] * v[(size_t) i];
    return std::sqrt (sum / (double) (to - from));
}
} // namespace

TEST (Reverb, TankDelaysHaveTheirLengthsAt48kHz)
{
    BoundReverb r (48000.0);
    const int expected[] = { 7200, 5760, 6720, 5280 };
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ (r.stage.tankDelays[k].length, expected[k]) << "tank delay " << k;
}

// A tap at offset o of an early line hears what went in length - o samples before (length for position 0);
// times are truncated products of the rate, so 0.0692 s at 48 kHz is 3321 samples, not 3322. Through the whole
// reverb, the first echo of an impulse on the left is the left line's 0.0692 s tap (951 samples later), on the
// right the right line's 0.0431 s tap (1244 samples): earlier than anything from the tank.
TEST (Reverb, EarlyTapsHearAnImpulseAtTheirLags)
{
    BoundReverb r (48000.0);
    const int lags[2][8] = { { 4272, -1, 3221, 2573, 2405, 2285, 951, 4272 },
                             { 3312, -1, 2784, 2439, 2405, 2290, 1244, 3312 } };

    for (size_t side = 0; side < 2; ++side)
    {
        auto& line = r.stage.earlyLines[side];
        for (int n = 0; n < 5000; ++n)
        {
            for (int j = 0; j < 8; ++j)
            {
                if (lags[side][j] >= 0 && line.at (j) != 0.0f)
                {
                    EXPECT_EQ (n, lags[side][j]) << "side " << side << ", tap " << j;
                }
            }
            const float sample = n == 0 ? 1.0f : 0.0f;
            float scratch[1];
            line.writeAndMoveOn (&sample, 1, scratch);
        }
    }

    BoundReverb whole (48000.0);
    std::vector<float> left (3000, 0.0f), right (3000, 0.0f);
    left[0] = 1.0f;
    whole.run (left, right, 2);
    EXPECT_LT (peakIn (left, 300, 951), 1.0e-6f);
    EXPECT_GT (peakIn (left, 951, 971), 1.0e-3f);
    EXPECT_LT (peakIn (right, 300, 1244), 1.0e-6f);
    EXPECT_GT (peakIn (right, 1244, 1264), 1.0e-3f);
}

// Level 0: wet gain 0, dry gain 1, so the output is the input bit for bit although the network runs.
TEST (Reverb, LevelZeroPassesTheInputUnchanged)
{
    for (int numChannels : { 1, 2 })
    {
        BoundReverb r (48000.0, 0.0f);
        const auto inLeft = noise (48000, 1u), inRight = noise (48000, 2u);
        auto left = inLeft, right = inRight;
        r.run (left, right, numChannels);
        EXPECT_TRUE (left == inLeft) << numChannels << " channels";
        EXPECT_TRUE (right == inRight) << numChannels << " channels";
    }
}

// After a burst the tail falls by more than 60 dB within 2 s at every common rate.
TEST (Reverb, DecaysBySixtyDecibelsWithinTwoSeconds)
{
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        BoundReverb r (rate);
        const int fs = (int) rate;
        auto left = noise (3 * fs, 5u), right = noise (3 * fs, 6u);
        const int burst = fs / 10;
        std::fill (left.begin() + burst, left.end(), 0.0f);
        std::fill (right.begin() + burst, right.end(), 0.0f);
        r.run (left, right, 2);

        const int window = fs / 20;
        const double start = std::max (rmsIn (left, burst, burst + window), rmsIn (right, burst, burst + window));
        const double after2s = std::max (rmsIn (left, burst + 2 * fs, burst + 2 * fs + window),
                                         rmsIn (right, burst + 2 * fs, burst + 2 * fs + window));
        EXPECT_GT (start, 1.0e-3) << "rate " << rate;
        EXPECT_LT (after2s, start * 1.0e-3) << "rate " << rate;
    }
}

// Switching off with spill-over keeps the tail ringing without new input while the dry signal passes at its full
// level, as with the reverb off; the tail is counted in samples processed (15 s of audio, however fast it is
// rendered: here at 8 kHz, far faster than real time) and then fades out. Switching on during a tail fades it
// out and clears everything; switching off without spill-over fades out and stops.
TEST (Reverb, SpillOverTailRingsOverTheFullDrySignalForItsSamples)
{
    constexpr double rate = 8000.0;
    constexpr int fade = 80; // 10 ms
    auto tailAfterNoise = [rate] (std::vector<float>& left, std::vector<float>& right)
    {
        auto r = std::make_unique<BoundReverb> (rate);
        r->params.set (ParamId::isReverbSpillOverOn, 1.0f);
        auto noiseLeft = noise (4000, 7u), noiseRight = noise (4000, 8u);
        r->run (noiseLeft, noiseRight, 2);
        r->params.set (ParamId::isReverbOn, 0.0f);
        r->run (left, right, 2);
        return r;
    };

    const int length = 15 * (int) rate - 512;
    std::vector<float> silent ((size_t) length, 0.0f), silentRight = silent;
    auto r = tailAfterNoise (silent, silentRight);
    EXPECT_GT (peakIn (silent, length / 2, length / 2 + 4000), 1.0e-30f) << "the tail rings";
    EXPECT_TRUE (r->stage.tail.isActive()) << "15 s of tail not yet over";

    // New input from the end of the input's fade on.
    auto fresh = noise (length, 9u);
    std::fill (fresh.begin(), fresh.begin() + fade, 0.0f);
    auto withInput = fresh, withInputRight = fresh;
    tailAfterNoise (withInput, withInputRight);
    for (int i = fade; i < length; ++i)
        ASSERT_NEAR (withInput[(size_t) i], silent[(size_t) i] + fresh[(size_t) i], 1.0e-6f) << "sample " << i;

    // The count ends the tail after its samples; the tail then fades out and the reverb stops.
    std::vector<float> more (2 * 512, 0.0f), moreRight = more;
    r->run (more, moreRight, 2);
    EXPECT_FALSE (r->stage.isTailActive());

    // Switching on during a tail: it fades out, then everything is cleared.
    std::vector<float> ringing (1000, 0.0f), ringingRight = ringing;
    auto s = tailAfterNoise (ringing, ringingRight);
    s->params.set (ParamId::isReverbOn, 1.0f);
    EXPECT_FALSE (s->stage.tail.isActive());
    std::vector<float> after (4000, 0.0f), afterRight = after;
    s->run (after, afterRight, 2);
    EXPECT_GT (std::abs (after[0]), 0.5f * std::abs (ringing.back())) << "no cut";
    EXPECT_LT (peakIn (after, fade, 4000), 1.0e-20f);

    // Without spill-over the reverb fades out and stops.
    s->params.set (ParamId::isReverbSpillOverOn, 0.0f);
    s->params.set (ParamId::isReverbOn, 0.0f);
    EXPECT_TRUE (s->stage.isTailActive()) << "still fading";
    s->run (after, afterRight, 2, fade);
    EXPECT_FALSE (s->stage.isTailActive());
}

// The lines run in chunks no longer than any read's lag; one-sample blocks are the plain sample-by-sample order.
// Every other block size (chunks cut at block ends and at the chunk limit) must give the same output bit for bit,
// at the rate with the shortest lags and at the highest, in stereo and mono.
TEST (Reverb, BlockSizeDoesNotChangeTheOutputBitForBit)
{
    for (double rate : { 8000.0, 48000.0, 384000.0 })
        for (int channels : { 2, 1 })
        {
            const int n = (int) (rate * 0.25);
            auto run = [&] (int block)
            {
                BoundReverb r (rate);
                auto left = torva::test::pluckedNotes (n, rate, 11u), right = noise (n, 12u);
                r.run (left, right, channels, block);
                if (channels == 2)
                    left.insert (left.end(), right.begin(), right.end());
                return left;
            };
            const auto reference = run (1);
            for (int block : { 29, 128, 1000 })
                EXPECT_TRUE (run (block) == reference)
                    << "rate " << rate << ", " << channels << " channels, block " << block;
        }
}

// A drop of rate (96 to 44.1 kHz) without a reset: every position must lie inside its new length (an old
// diffuser position beyond it would run off the buffer); very high and very low rates keep all taps inside
// their lines; empty blocks and not-a-number input are survived. The sanitizer build checks every access.
TEST (Reverb, SurvivesRateDropsExtremeRatesEmptyBlocksAndNotANumber)
{
    BoundReverb r (96000.0);
    auto left = noise (9000, 1u), right = noise (9000, 2u);
    r.run (left, right, 2);

    for (double rate : { 44100.0, 384000.0, 8000.0, 260000.0, 22050.0 })
    {
        r.stage.prepare (rate);
        for (const auto& diffuser : r.stage.diffusers)
            EXPECT_LT (diffuser.position, diffuser.length) << "rate " << rate;
        for (const auto& line : r.stage.tankDelays)
            for (int p : line.positions)
                EXPECT_LT (p, line.length) << "rate " << rate;

        for (int block : { 0, 1, 333, 2048, 2048, 2048, 2048 })
            ASSERT_TRUE (keepsNoiseFinite (block, 3u,
                                           [&] (float* const* channels, int n) {
                r.stage.process (channels, n, 2, false);
            })) << "rate "
                << rate << " block " << block;
    }

    std::vector<float> bad (512, std::numeric_limits<float>::quiet_NaN()), badRight = bad;
    r.run (bad, badRight, 2);
    r.stage.reset();
    left = noise (48000, 4u);
    right = left;
    r.run (left, right, 1);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE (std::isfinite (left[i]));
}
