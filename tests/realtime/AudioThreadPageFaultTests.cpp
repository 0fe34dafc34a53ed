// A page fault on the audio thread stalls it while the system hands out memory: after the first moments of play
// the audio thread must take none, with every stage on, also when the delay was switched on by a host's
// automation on the audio thread itself.
#include <gtest/gtest.h>

#include "dsp/common/ParameterIds.h"
#include "processor/ZkPluginAudioProcessor.h"
#include "../support/TestHelpers.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <sys/resource.h>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define TORVA_PAGE_FAULTS_MEANINGFUL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVA_PAGE_FAULTS_MEANINGFUL 0
#endif
#endif
#ifndef TORVA_PAGE_FAULTS_MEANINGFUL
#define TORVA_PAGE_FAULTS_MEANINGFUL 1
#endif

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 64;

long pageFaultsOfThisThread()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

void setPlain (ZkPluginAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void switchStagesOn (ZkPluginAudioProcessor& processor, bool delayToo)
{
    for (const char* id : { ParamId::isLowCutOn, ParamId::isHighCutOn, ParamId::isGateOn, ParamId::isCompOn,
                            ParamId::isOverdriveOn, ParamId::isAmpOn, ParamId::isCabOn, ParamId::isChorusOn,
                            ParamId::isPhaserOn, ParamId::isReverbOn, ParamId::isDynControlOn })
        setPlain (processor, id, 1.0f);
    setPlain (processor, ParamId::isDelayOn, delayToo ? 1.0f : 0.0f);
    for (int row = 0; row < ParamId::dynRowCount; ++row)
        setPlain (processor, ParamId::isDynOn[row], 1.0f);
    // The longest echo the tempo allows: four beats at 40 BPM, the lines' whole length.
    setPlain (processor, ParamId::delayBpm, 40.0f);
    setPlain (processor, ParamId::delayTimeDivision, 14.0f);
}
} // namespace

TEST (AudioThreadPageFaults, NoneAfterTheFirstMomentsOfPlay)
{
    if (! TORVA_PAGE_FAULTS_MEANINGFUL)
        GTEST_SKIP() << "the address sanitizer maps its shadow memory as the program first writes";

    struct Case
    {
        const char* name;
        bool delayOnBeforeSetUp;
    };
    // Switched on before the set-up, or by a host's automation on the audio thread in the first block.
    for (const Case c :
         { Case { "delay on at set-up", true }, Case { "delay switched on by the audio thread", false } })
    {
        SCOPED_TRACE (c.name);
        auto processor = std::make_unique<ZkPluginAudioProcessor>();
        processor->inputMode = 2;
        switchStagesOn (*processor, c.delayOnBeforeSetUp);
        processor->prepareToPlay (kSampleRate, kBlockSize);

        // Seven seconds of audio, more than the delay lines' six: every page the audio thread will ever write is
        // written once. The first half second may fault (the thread's own stack, the first touches of the
        // stages); the rest must not.
        constexpr int warmUpBlocks = (int) (0.5 * kSampleRate) / kBlockSize;
        constexpr int numBlocks = (int) (7.0 * kSampleRate) / kBlockSize;
        std::atomic<bool> warmedUp { false }, done { false };
        long faultsAfterWarmUp = -1;
        std::thread audioThread (
            [&]
            {
            juce::AudioBuffer<float> buffer (2, kBlockSize);
            juce::MidiBuffer midi;
            long faultsAtWarmUp = 0;
            for (int block = 0; block < numBlocks; ++block)
            {
                if (block == 0 && ! c.delayOnBeforeSetUp)
                    processor->parameters.getParameter (ParamId::isDelayOn)->setValueNotifyingHost (1.0f);
                if (block == warmUpBlocks)
                {
                    // The message thread's timers have had their turn by then, as they would in real time.
                    warmedUp = true;
                    while (! done.load())
                        std::this_thread::yield();
                    faultsAtWarmUp = pageFaultsOfThisThread();
                }
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < kBlockSize; ++i)
                        buffer.setSample (ch, i,
                                          0.3f * std::sin (0.031f * (float) (block * kBlockSize + i) + (float) ch));
                processor->processBlock (buffer, midi);
            }
            faultsAfterWarmUp = pageFaultsOfThisThread() - faultsAtWarmUp;
        });

        // The message thread maps the lines once the delay is on, as it would while the audio thread plays.
        EXPECT_TRUE (torva::test::waitUntil ([&] { return warmedUp.load() && processor->delay.areLinePagesMapped(); }));
        done = true;
        audioThread.join();

        EXPECT_TRUE (processor->delay.isOn());
        EXPECT_EQ (faultsAfterWarmUp, 0);
    }
}
