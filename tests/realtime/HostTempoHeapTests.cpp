// A host whose tempo moves every block (a tempo ramp) while the delay follows it: the audio thread still
// neither allocates nor frees.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "dsp/common/ParameterIds.h"
#include "processor/ZkPluginAudioProcessor.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// Reports a playing transport whose tempo climbs one bpm per block from 60 to 209, then wraps back
// to 60.
struct RampingTempoPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (60.0 + (double) (block.load() % 150));
        return info;
    }
    // The audio thread sets this before each processBlock, and getPosition reads it during that
    // call.
    std::atomic<int> block { 0 };
};
} // namespace

TEST (AudioThreadHeap, FollowingAMovingHostTempoAllocatesNothing)
{
    ZkPluginAudioProcessor processor;
    // Delay and tempo sync are both on, so the delay must follow the playhead's tempo on every
    // block.
    processor.setStandaloneOverrideForTesting (false);
    for (const char* id : { ParamId::isDelayOn, ParamId::isDelaySyncOn })
        processor.parameters.getParameter (id)->setValueNotifyingHost (1.0f);
    RampingTempoPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    torva::test::HeapCalls calls;
    std::thread audioThread (
        [&]
        {
        // Created inside the audio thread after prepareToPlay, so only the 400 processBlock calls
        // are counted.
        const torva::test::ScopedHeapCallCounter counter;
        for (int block = 0; block < 400; ++block)
        {
            playHead.block = block;
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 0.3f * std::sin (0.05f * (float) (block * 256 + i)));
            processor.processBlock (buffer, midi);
        }
        calls = counter.calls();
    });
    audioThread.join();

    EXPECT_EQ (calls.allocations, 0);
    EXPECT_EQ (calls.releases, 0);
    // The last block is 399, and 399 % 150 = 99, so the delay must end on 159 bpm, the final
    // block's tempo.
    EXPECT_EQ (processor.delay.tempoInUse(), 60.0f + (float) (399 % 150));
    processor.setPlayHead (nullptr);
}
