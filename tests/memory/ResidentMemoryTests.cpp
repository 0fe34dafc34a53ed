// Resident memory of the processor, measured in a process of its own (this program holds this one test): the
// empty host is the test program with JUCE running; each instance is created, prepared at 48 kHz / 256 and
// plays seven seconds of audio. The first one is the plug-in as a host first gets it (the default preset) and
// also brings the program's code into memory (shared by every instance); then one with every stage on and the
// tuner page shown, and one more with the default preset, show what each further instance costs. Run the
// program by itself to read the figures.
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
// Resident set, its peak, and its private part (heap, mapped buffers, stacks) of this process, in kB.
struct ResidentMemory
{
    long rssKb = -1;
    long hwmKb = -1;
    long anonKb = -1;

    ResidentMemory operator- (const ResidentMemory& other) const
    {
        return { rssKb - other.rssKb, hwmKb - other.hwmKb, anonKb - other.anonKb };
    }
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

void print (const char* what, const ResidentMemory& m)
{
    std::printf ("%-44s VmRSS %+6ld kB   VmHWM %+6ld kB   RssAnon %+6ld kB\n", what, m.rssKb, m.hwmKb, m.anonKb);
}

void setPlainValue (ZkPluginAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Every stage on and the tuner page shown (unmuted).
void switchEverythingOnAndShowTheTuner (ZkPluginAudioProcessor& processor)
{
    for (const char* id : { ParamId::isLowCutOn, ParamId::isHighCutOn, ParamId::isGateOn, ParamId::isCompOn,
                            ParamId::isOverdriveOn, ParamId::isAmpOn, ParamId::isCabOn, ParamId::isChorusOn,
                            ParamId::isPhaserOn, ParamId::isDelayOn, ParamId::isReverbOn, ParamId::isDynControlOn })
        setPlainValue (processor, id, 1.0f);
    for (int row = 0; row < ParamId::dynRowCount; ++row)
        setPlainValue (processor, ParamId::isDynOn[row], 1.0f);
    setPlainValue (processor, ParamId::isTunerMuted, 0.0f);
    setPlainValue (processor, ParamId::fxVisible, 0.0f);
    processor.dynamicControl.getAnalyser().setActive (true);
}

enum class Stages
{
    asTheDefaultPresetHasThem,
    allOnAndTunerShown
};

// A processor prepared and played for seven seconds: longer than the delay lines' six seconds of history, so
// with the delay on every page they will ever write is in the figures.
std::unique_ptr<ZkPluginAudioProcessor> playingInstance (Stages stages)
{
    auto processor = std::make_unique<ZkPluginAudioProcessor>();
    processor->inputMode = 2;
    if (stages == Stages::allOnAndTunerShown)
        switchEverythingOnAndShowTheTuner (*processor);

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int seconds = 7;
    processor->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < seconds * (int) sampleRate / blockSize; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = (double) (block * blockSize + i) / sampleRate;
                buffer.setSample (c, i,
                                  (float) (0.2
                                           * std::sin (juce::MathConstants<double>::twoPi * (110.0 + 55.0 * c) * t)));
            }
        processor->processBlock (buffer, midi);
    }
    return processor;
}
} // namespace

// Bounds well above today's figures, so they catch a stage that takes its memory for the largest rate again, or
// touches it while it is off. Today: the first instance 6.9 MB at its peak, 3.2 MB of that the program's code
// and data; 2.4 MB of the 6.9 are FFTW's (the code pages its planner reads as it registers every solver, and
// the planner's own memory: 4.5 MB without FFTW). A further instance: 4.3 MB with every stage on (2.3 MB of that
// the delay's history), 2.0 MB with the default preset.
TEST (ResidentMemory, EachInstanceStaysWithinItsBudget)
{
    const auto emptyHost = readResidentMemory();
    ASSERT_GT (emptyHost.hwmKb, 0) << "no /proc/self/status";

    const auto first = playingInstance (Stages::asTheDefaultPresetHasThem);
    const auto withFirst = readResidentMemory();
    const auto everyStageOn = playingInstance (Stages::allOnAndTunerShown);
    const auto withEveryStageOn = readResidentMemory();
    const auto anotherDefault = playingInstance (Stages::asTheDefaultPresetHasThem);
    const auto withAnotherDefault = readResidentMemory();

    std::printf ("%-44s VmRSS %6ld kB   VmHWM %6ld kB   RssAnon %6ld kB\n", "empty host", emptyHost.rssKb,
                 emptyHost.hwmKb, emptyHost.anonKb);
    print ("first instance, default preset (with code)", withFirst - emptyHost);
    print ("further instance, every stage on", withEveryStageOn - withFirst);
    print ("further instance, default preset", withAnotherDefault - withEveryStageOn);

    if (! TORVA_MEMORY_FIGURES_MEANINGFUL)
        GTEST_SKIP() << "the address sanitizer's shadow memory and quarantine make the figures meaningless";

    EXPECT_LE ((withFirst - emptyHost).hwmKb, 9 * 1024);
    EXPECT_LE ((withFirst - emptyHost).anonKb, 5 * 1024);
    EXPECT_LE ((withEveryStageOn - withFirst).hwmKb, 7 * 1024);
    EXPECT_LE ((withAnotherDefault - withEveryStageOn).hwmKb, 3 * 1024);
}
