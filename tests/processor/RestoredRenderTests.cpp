// Renders of one saved session, as a host exports it: a fresh processor, the state restored, the transport
// starting at the first sample. However the host orders its calls and whenever its message thread runs, every
// render is the same, and each begins with the sound at its level.
#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "../support/TestHelpers.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using namespace torva::test;

struct TransportPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing.load());
        info.setBpm (120.0);
        return info;
    }
    std::atomic<bool> playing { false };
};

constexpr int blockSize = 1024;
constexpr double rate = 48000.0;

void processSilence (ZkPluginAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

// How a host brings the saved session up before the transport starts. Between the steps its message thread
// may run (timers of the processor and of JUCE's parameter tree).
struct SessionOpening
{
    const char* name;
    bool restoreBeforeSetUp;
    bool messagesBeforeRestore, messagesAfterRestore, messagesAfterSetUp;
    // Audio runs with the transport stopped on a thread of its own while the state is restored.
    bool restoreWhileAudioRuns = false;
};

const SessionOpening openings[] = {
    { "restore, set-up", true, false, false, false },
    { "messages, restore, messages, set-up, messages", true, true, true, true },
    { "set-up, restore", false, false, false, false },
    { "set-up, messages, restore, messages", false, true, true, false },
    { "set-up, restore while stopped audio runs", false, false, false, false, true },
    { "set-up, messages, restore while stopped audio runs, messages", false, true, true, false, true },
};

// The left output of a fresh processor opened the given way, for the input, with the transport rolling from
// the input's first sample.
std::vector<float> render (const juce::MemoryBlock& state, const SessionOpening& opening,
                           const std::vector<float>& input)
{
    ZkPluginAudioProcessor processor;
    TransportPlayHead playHead;
    processor.setPlayHead (&playHead);
    const auto messages = [] (bool run)
    {
        if (run)
            runPendingMessages(), letTimePass (40);
    };

    if (opening.restoreBeforeSetUp)
    {
        messages (opening.messagesBeforeRestore);
        restore (processor, state);
        messages (opening.messagesAfterRestore);
        processor.prepareToPlay (rate, blockSize);
    }
    else
    {
        processor.prepareToPlay (rate, blockSize);
        messages (opening.messagesBeforeRestore);
        if (opening.restoreWhileAudioRuns)
        {
            // The restore waits for the stopped audio to fade out: it plays on until the restore is done.
            std::atomic<bool> restored { false };
            std::atomic<int> blocks { 0 };
            const auto play = [&]
            {
                while (blocks.load() < 4 || ! restored.load())
                {
                    processSilence (processor);
                    blocks.fetch_add (1);
                }
            };
            std::thread audio (play);
            while (blocks.load() < 2)
                std::this_thread::yield();
            restore (processor, state);
            restored.store (true);
            audio.join();
            processSilence (processor);
        }
        else
        {
            restore (processor, state);
        }
        messages (opening.messagesAfterRestore);
    }
    messages (opening.messagesAfterSetUp);

    playHead.playing.store (true);
    std::vector<float> output;
    for (size_t start = 0; start + (size_t) blockSize <= input.size(); start += (size_t) blockSize)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int c = 0; c < 2; ++c)
            std::copy (input.begin() + (long) start, input.begin() + (long) start + blockSize,
                       buffer.getWritePointer (c));
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return output;
}
} // namespace

TEST (RestoredRender, EveryOpeningOfASessionRendersTheSameFromItsFirstSample)
{
    ZkPluginAudioProcessor session;
    setParameter (session, ParamId::isPhaserOn, 1.0f);
    setParameter (session, ParamId::isChorusOn, 1.0f);
    setParameter (session, ParamId::phaserRate, 0.7f);
    setParameter (session, ParamId::chorusLevel, 0.8f);
    const auto state = stateOf (session);
    const auto input = noise (24 * blockSize, 11);

    const auto first = render (state, openings[0], input);
    for (const auto& opening : openings)
    {
        SCOPED_TRACE (opening.name);
        const auto output = render (state, opening, input);
        ASSERT_EQ (output.size(), first.size());
        size_t differing = 0;
        while (differing < output.size() && output[differing] == first[differing])
            ++differing;
        EXPECT_EQ (differing, output.size()) << "first differing sample " << differing;

        // No silence and no fade-in: the first two milliseconds are as loud as the rest of the first twenty
        // (the chorus voices, which lag by 20 ms and more, join after them).
        EXPECT_NE (output[0], 0.0f);
        const float start = rmsOf (output.data(), 96);
        const float following = rmsOf (output.data() + 96, 864);
        EXPECT_GT (start, 0.7f * following) << "start " << start << ", following " << following;
    }
}
