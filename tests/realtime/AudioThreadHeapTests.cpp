// The first real-time rule, checked on the real processor: once prepareToPlay has run, processBlock on the
// audio thread neither allocates nor frees heap memory, with every stage on and with requests from other
// threads (a preset load, a new impulse response) waiting for the block.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "dsp/common/AlignedBuffer.h"
#include "dsp/common/ParameterIds.h"
#include "processor/ZkPluginAudioProcessor.h"
#include "../support/TestHelpers.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace
{
// Every switch on, the modulation effects spread over their three points of the chain.
void switchEverythingOn (ZkPluginAudioProcessor& processor)
{
    auto set = [&processor] (const char* id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    };

    for (const char* id :
         { ParamId::isLowCutOn, ParamId::isHighCutOn, ParamId::isGateOn, ParamId::isCompOn, ParamId::isOverdriveOn,
           ParamId::isAmpOn, ParamId::isCabOn, ParamId::isChorusOn, ParamId::isPhaserOn, ParamId::isDelayOn,
           ParamId::isReverbOn, ParamId::isDynControlOn, ParamId::isDelaySpillOverOn, ParamId::isReverbSpillOverOn })
        set (id, 1.0f);
    for (int row = 0; row < ParamId::dynRowCount; ++row)
        set (ParamId::isDynOn[row], 1.0f);
    set (ParamId::isTunerMuted, 0.0f);
    set (ParamId::fxVisible, 0.0f); // the tuner page: the pitch detector runs
    set (ParamId::isChorusMonoStereo, 1.0f);
    set (ParamId::isPhaserMonoStereo, 2.0f);

    processor.dynamicControl.getAnalyser().setActive (true);
    processor.headphoneEq.selectModel (1);
}

struct Configuration
{
    const char* name;
    int numChannels;
    int blockSize;
    bool standalone;
    bool presetLoadPending;
    bool impulseResponsePending;
    double sampleRate = 48000.0;
    double earlierSampleRate = 0.0; // prepared and played at this rate first (0: none)
    bool automatedOnAudioThread = false;
};

// A host's automation, arriving on the audio thread before a block: every parameter but the switches and the
// page selector moves.
void moveEveryParameter (ZkPluginAudioProcessor& processor, int step)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::AudioParameterFloat*> (parameter))
            if (ranged->getParameterID() != ParamId::fxVisible)
                ranged->setValueNotifyingHost ((float) ((step * 7 + ranged->getParameterIndex()) % 11) / 10.0f);
}

// Runs blocks on a thread of their own, as a host's audio thread would, and counts its heap calls.
torva::test::HeapCalls heapCallsOfBlocks (ZkPluginAudioProcessor& processor, int numChannels, int blockSize,
                                          int numBlocks, bool automate = false)
{
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 0);
    torva::test::HeapCalls calls;

    std::thread audioThread (
        [&]
        {
        const torva::test::ScopedHeapCallCounter counter;
        for (int block = 0; block < numBlocks; ++block)
        {
            if (automate)
                moveEveryParameter (processor, block);
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.3f * std::sin (0.05f * (float) (block * blockSize + i) + (float) c));
            processor.processBlock (buffer, midi);
        }
        calls = counter.calls();
    });
    audioThread.join();
    return calls;
}
} // namespace

TEST (AudioThreadHeap, ProcessBlockNeitherAllocatesNorFrees)
{
    const Configuration configurations[] = {
        { "mono, 64", 1, 64, false, false, false },
        { "stereo, 64", 2, 64, false, false, false },
        { "mono, 4096", 1, 4096, false, false, false },
        { "stereo, 4096", 2, 4096, false, false, false },
        { "standalone stereo, 64", 2, 64, true, false, false },
        { "standalone mono, 4096", 1, 4096, true, false, false },
        { "standalone stereo, 4096", 2, 4096, true, false, false },
        { "preset load pending", 2, 256, false, true, false },
        { "standalone, preset load pending", 2, 256, true, true, false },
        { "impulse response pending", 2, 256, false, false, true },
        { "standalone, impulse response pending", 1, 4096, true, false, true },
        // A new rate gives the delay and reverb lines new lengths: set up before the blocks, never in them.
        { "stereo, 48 then 384 kHz", 2, 256, false, false, false, 384000.0, 48000.0 },
        { "standalone stereo, 384 then 8 kHz", 2, 1024, true, false, false, 8000.0, 384000.0 },
        // A host automating every parameter: the stages' parameter callbacks run on the audio thread.
        { "automated on the audio thread", 2, 64, false, false, false, 48000.0, 0.0, true },
        { "standalone, automated on the audio thread", 1, 256, true, false, false, 48000.0, 0.0, true },
    };

    for (const auto& s : configurations)
    {
        SCOPED_TRACE (s.name);
        auto processor = std::make_unique<ZkPluginAudioProcessor>();
        processor->setStandaloneOverrideForTesting (s.standalone);

        juce::AudioProcessor::BusesLayout layout;
        const auto channelSet = s.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        layout.inputBuses.add (channelSet);
        layout.outputBuses.add (channelSet);
        ASSERT_TRUE (processor->setBusesLayout (layout));
        processor->inputMode = s.numChannels == 2 ? 2 : 0;

        switchEverythingOn (*processor);
        if (s.earlierSampleRate > 0.0)
        {
            processor->prepareToPlay (s.earlierSampleRate, s.blockSize);
            heapCallsOfBlocks (*processor, s.numChannels, s.blockSize, 4);
        }
        processor->prepareToPlay (s.sampleRate, s.blockSize);
        // The first blocks after set-up run once before counting: what a stage sets up lazily shows here too.
        heapCallsOfBlocks (*processor, s.numChannels, s.blockSize, 4);

        if (s.presetLoadPending)
        {
            const auto preset = processor->presetFolder.getChildFile ("Factory/Heavy_Crunch.xml");
            ASSERT_TRUE (preset.existsAsFile());
            processor->loadPreset (preset, true, true);
            switchEverythingOn (*processor);
            processor->resetDsp();
        }
        if (s.impulseResponsePending)
        {
            processor->cabinet.setImpulseResponseFile (processor->irFolder.getChildFile ("CHP_BritClassic.wav"));
            ASSERT_TRUE (processor->cabinet.hasPendingChange());
        }

        const auto calls = heapCallsOfBlocks (*processor, s.numChannels, s.blockSize, 8, s.automatedOnAudioThread);
        EXPECT_EQ (calls.allocations, 0);
        EXPECT_EQ (calls.releases, 0);

        if (s.impulseResponsePending)
        {
            EXPECT_FALSE (processor->cabinet.hasPendingChange()) << "the blocks took the new response up";
        }
    }
}

// The cabinet convolution's transforms: once JUCE's FFT object exists (made off the audio thread), running its
// transforms of every size the convolution can ask for touches no heap. (JUCE's own FFT, in a build without
// FFTW, takes heap scratch space above 2^14 points.)
TEST (AudioThreadHeap, FftTransformsNeitherAllocateNorFree)
{
    const int largestOrder = JUCE_DSP_USE_STATIC_FFTW ? 15 : 14;
    for (int order = 1; order <= largestOrder; ++order)
    {
        SCOPED_TRACE (order);
        const int n = 1 << order;
        juce::dsp::FFT fft (order);
        std::vector<float> data ((size_t) (2 * n), 0.25f);
        std::vector<juce::dsp::Complex<float>> in ((size_t) n, { 0.5f, -0.25f }), out ((size_t) n);

        const torva::test::ScopedHeapCallCounter counter;
        fft.performRealOnlyForwardTransform (data.data(), true);
        fft.performRealOnlyInverseTransform (data.data());
        fft.performRealOnlyForwardTransform (data.data(), false);
        fft.perform (in.data(), out.data(), false);
        fft.perform (out.data(), in.data(), true);
        const auto calls = counter.calls();
        EXPECT_EQ (calls.allocations, 0);
        EXPECT_EQ (calls.releases, 0);
    }
}

// The counter itself: it sees what it must see, on its own thread only.
TEST (AudioThreadHeap, CounterSeesHeapCallsOnItsOwnThreadOnly)
{
    std::atomic<bool> go { false };
    std::thread other (
        [&go]
        {
        while (! go.load())
            std::this_thread::yield();
        auto elsewhere = std::make_unique<double> (1.0);
    });

    // Two made inside the JUCE library, out of the optimiser's reach: text through operator new, a memory
    // block through malloc; and a long line's memory, mapped from the system.
    const torva::test::ScopedHeapCallCounter counter;
    const auto text = juce::String::repeatedString ("text", 100);
    auto block = std::make_optional<juce::MemoryBlock> (1000);
    auto mapped = std::make_optional<AlignedFloatBuffer> (1 << 20);
    go.store (true);
    other.join();
    block.reset();
    mapped.reset();
    const auto calls = counter.calls();
    EXPECT_EQ (calls.allocations, 3) << "operator new, malloc and mmap, not the other thread's";
    EXPECT_EQ (calls.releases, 2);
    EXPECT_EQ (text.length(), 400);
}
