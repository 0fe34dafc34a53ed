// The compressor in the chain: its envelope follows the signal sample by sample whatever the host's block length,
// and a compressor switched in while a note rings starts from the note's level, not from whatever it last heard.
#include <gtest/gtest.h>

#include "processor/ZkPluginAudioProcessor.h"
#include "../support/TestHelpers.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kLongestBlock = 1024;

// A plucked 440 Hz note: it starts at 0.8 and dies away with a time constant of a quarter of a second, so the
// envelope and the release are always at work.
float decayingTone (long long i)
{
    const double t = (double) i / kRate;
    return (float) (0.8 * std::exp (-t / 0.25) * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t));
}

// The processor with every stage off but the compressor (when asked), set up for blocks of up to 1024 samples.
std::unique_ptr<ZkPluginAudioProcessor> compressorOnly (bool compressorOn)
{
    auto processor = std::make_unique<ZkPluginAudioProcessor>();
    for (const char* id : { ParamId::isLowCutOn, ParamId::isHighCutOn, ParamId::isGateOn, ParamId::isCompOn,
                            ParamId::isOverdriveOn, ParamId::isAmpOn, ParamId::isCabOn, ParamId::isChorusOn,
                            ParamId::isPhaserOn, ParamId::isDelayOn, ParamId::isReverbOn, ParamId::isDynControlOn })
        processor->parameters.getParameter (id)->setValueNotifyingHost (0.0f);
    processor->parameters.getParameter (ParamId::isCompOn)->setValueNotifyingHost (compressorOn ? 1.0f : 0.0f);
    processor->prepareToPlay (kRate, kLongestBlock);
    return processor;
}

// The first channel of numSamples of the tone through the processor in blocks of blockSize; beforeBlock (the
// block's first sample) runs before each block, as a host's automation does.
std::vector<float> render (ZkPluginAudioProcessor& processor, int numSamples, int blockSize,
                           const std::function<void (int)>& beforeBlock = {})
{
    std::vector<float> output;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        if (beforeBlock)
            beforeBlock (start);
        const int n = std::min (blockSize, numSamples - start);
        juce::AudioBuffer<float> buffer (2, n);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, decayingTone (start + i));
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }
    return output;
}

float decibelsOf (const std::vector<float>& samples, int from, int to)
{
    return juce::Decibels::gainToDecibels (torva::test::rmsOf (samples.data() + from, to - from));
}
} // namespace

// The envelope runs on from block to block: nothing restarts it at a block's edge, so a host's block length
// changes nothing in the sound.
TEST (CompressorInTheChain, DecayingToneComesOutTheSameInShortAndLongBlocks)
{
    constexpr int length = (int) kRate;
    auto shortBlocks = compressorOnly (true), longBlocks = compressorOnly (true);
    const auto fromShort = render (*shortBlocks, length, 64);
    const auto fromLong = render (*longBlocks, length, 1024);

    ASSERT_EQ (fromShort.size(), fromLong.size());
    float largest = 0.0f;
    for (size_t i = 0; i < fromShort.size(); ++i)
        largest = std::max (largest, std::abs (fromShort[i] - fromLong[i]));
    RecordProperty ("largestDifference", std::to_string (largest));
    EXPECT_LT (largest, 1.0e-5f) << "the 64- and 1024-sample renders part";
    // 0.1 s in, the note (about -5 dB) is well above the threshold.
    EXPECT_LT (torva::test::peakIn (fromLong, 4800, 9600), 0.5f * 0.8f * std::exp (-0.1f / 0.25f))
        << "the note is compressed";
}

// Switched off early in the note and in again when it has died down, the compressor starts from the note's level:
// 20 to 40 ms after the switch (past its fade) the level is within a decibel of a compressor that was on throughout
// (the start takes the block's peak, a little below where an envelope that ran all along hangs on a dying note).
// Started from what it heard before it was switched off, it would hold the quiet note down by over 10 dB.
TEST (CompressorInTheChain, SwitchedInWhileANoteRingsStartsFromTheNotesLevel)
{
    constexpr int blockSize = 256;
    constexpr int switchedOff = 20 * blockSize, switchedIn = 120 * blockSize; // about 0.11 s and 0.64 s
    constexpr int length = switchedIn + 40 * blockSize;
    const int from = switchedIn + (int) (0.020 * kRate), to = switchedIn + (int) (0.040 * kRate);

    auto throughout = compressorOnly (true);
    const auto reference = render (*throughout, length, blockSize);

    auto switched = compressorOnly (true);
    auto* isCompOn = switched->parameters.getParameter (ParamId::isCompOn);
    const auto output = render (*switched, length, blockSize,
                                [&] (int start)
                                {
                                    if (start == switchedOff)
                                        isCompOn->setValueNotifyingHost (0.0f);
                                    if (start == switchedIn)
                                        isCompOn->setValueNotifyingHost (1.0f);
                                });

    const float difference = decibelsOf (output, from, to) - decibelsOf (reference, from, to);
    RecordProperty ("levelAfterSwitchInOverThroughoutDb", std::to_string (difference));
    EXPECT_NEAR (difference, 0.0f, 1.0f);
    // Off, the note passed uncompressed: a quarter of a second in (about -11 dB) it sounds louder than compressed.
    EXPECT_GT (decibelsOf (output, 12000, 14400) - decibelsOf (reference, 12000, 14400), 4.0f);
}
