// Resident memory of one processor, measured in a process of its own (this program holds this one test):
// the empty host is the test program with JUCE running; one instance is the same process after creating
// the processor, preparing it at 48 kHz / 256 and playing a few seconds of audio with every stage on and
// the tuner page shown. Run the program by itself to read the figures.
#include <gtest/gtest.h>

#include "dsp/common/ParameterIds.h"
#include "processor/ZkPluginAudioProcessor.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define TORVA_MEMORY_FIGURES_MEANINGFUL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVA_MEMORY_FIGURES_MEANINGFUL 0
#endif
#endif
#ifndef TORVA_MEMORY_FIGURES_MEANINGFUL
#define TORVA_MEMORY_FIGURES_MEANINGFUL 1
#endif

namespace
{
// Resident and peak resident set of this process, and its anonymous (heap and stack) part, in kB.
struct ResidentMemory
{
    long rssKb = -1;
    long hwmKb = -1;
    long anonKb = -1;
};

ResidentMemory readResidentMemory()
{
    ResidentMemory m;
    std::ifstream status ("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key)
    {
        if (key == "VmRSS:" && status >> value)
            m.rssKb = value;
        else if (key == "VmHWM:" && status >> value)
            m.hwmKb = value;
        else if (key == "RssAnon:" && status >> value)
            m.anonKb = value;
    }
    return m;
}

void setPlainValue (ZkPluginAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
} // namespace

TEST (ResidentMemory, OneInstanceWithEveryStageOnStaysWithinSixMegabytesOfTheEmptyHost)
{
    const auto emptyHost = readResidentMemory();
    ASSERT_GT (emptyHost.hwmKb, 0) << "no /proc/self/status";

    {
        auto processor = std::make_unique<ZkPluginAudioProcessor>();
        processor->inputMode = 2;
        for (const char* id : { ParamId::isLowCutOn, ParamId::isHighCutOn, ParamId::isGateOn, ParamId::isCompOn,
                                ParamId::isOverdriveOn, ParamId::isAmpOn, ParamId::isCabOn, ParamId::isChorusOn,
                                ParamId::isPhaserOn, ParamId::isDelayOn, ParamId::isReverbOn, ParamId::isDynControlOn })
            setPlainValue (*processor, id, 1.0f);
        for (int row = 0; row < ParamId::dynRowCount; ++row)
            setPlainValue (*processor, ParamId::isDynOn[row], 1.0f);
        setPlainValue (*processor, ParamId::isTunerMuted, 0.0f);
        setPlainValue (*processor, ParamId::fxVisible, 0.0f); // the tuner page: the pitch detector runs
        processor->dynamicControl.getAnalyser().setActive (true);

        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 256;
        processor->prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        constexpr int seconds = 5;
        for (int block = 0; block < seconds * (int) sampleRate / blockSize; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto t = (double) (block * blockSize + i) / sampleRate;
                    buffer.setSample (c, i, (float) (0.2 * std::sin (2.0 * juce::MathConstants<double>::pi
                                                                     * (110.0 + 55.0 * c) * t)));
                }
            processor->processBlock (buffer, midi);
        }

        const auto oneInstance = readResidentMemory();
        std::printf ("empty host:   VmRSS %ld kB, VmHWM %ld kB, RssAnon %ld kB\n", emptyHost.rssKb, emptyHost.hwmKb,
                     emptyHost.anonKb);
        std::printf ("one instance: VmRSS %ld kB, VmHWM %ld kB, RssAnon %ld kB\n", oneInstance.rssKb,
                     oneInstance.hwmKb, oneInstance.anonKb);
        std::printf ("difference:   VmRSS %+ld kB, VmHWM %+ld kB, RssAnon %+ld kB\n", oneInstance.rssKb - emptyHost.rssKb,
                     oneInstance.hwmKb - emptyHost.hwmKb, oneInstance.anonKb - emptyHost.anonKb);

        if (! TORVA_MEMORY_FIGURES_MEANINGFUL)
            GTEST_SKIP() << "the address sanitizer's shadow memory and quarantine make the figures meaningless";

        EXPECT_LE (oneInstance.hwmKb - emptyHost.hwmKb, 6 * 1024);
    }
}
