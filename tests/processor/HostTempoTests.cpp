// The host's tempo as the processor takes it: a synced delay follows it on its own, and a tempo no integer can
// hold (not a number, infinite, zero, negative, absurdly large) is refused and changes nothing.
#include <gtest/gtest.h>

#include "dsp/common/ParameterIds.h"
#include "processor/ZkPluginAudioProcessor.h"

#include <limits>
#include <memory>

namespace
{
// A host transport that reports whatever tempo the test sets.
struct TempoPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }
    double bpm = 120.0;
};

void processOneBlock (ZkPluginAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

void setSwitch (ZkPluginAudioProcessor& processor, const char* id, bool on)
{
    processor.parameters.getParameter (id)->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

// A processor as a plug-in, prepared, following the play head with Sync on.
std::unique_ptr<ZkPluginAudioProcessor> makeSyncedPlugin (TempoPlayHead& playHead)
{
    auto processor = std::make_unique<ZkPluginAudioProcessor>();
    processor->setStandaloneOverrideForTesting (false);
    processor->prepareToPlay (48000.0, 256);
    processor->setPlayHead (&playHead);
    setSwitch (*processor, ParamId::isDelaySyncOn, true);
    return processor;
}
} // namespace

TEST (HostTempo, SyncedDelayTakesTheHostTempoHeldToTheKnobsRange)
{
    TempoPlayHead playHead;
    const auto plugin = makeSyncedPlugin (playHead);
    auto& processor = *plugin;
    processor.parameters.getParameter (ParamId::delayBpm)->setValueNotifyingHost (0.5f); // 110 bpm

    const std::pair<double, float> cases[] = { { 120.0, 120.0f }, { 97.6, 97.0f }, { 200.0, 180.0f }, { 20.0, 40.0f } };
    for (const auto& [hostTempo, inUse] : cases)
    {
        playHead.bpm = hostTempo;
        processOneBlock (processor);
        EXPECT_EQ (processor.delay.tempoInUse(), inUse) << hostTempo;
    }

    // Sync off: the delay's own tempo, whatever the host says; on again: the host's at once.
    setSwitch (processor, ParamId::isDelaySyncOn, false);
    EXPECT_EQ (processor.delay.tempoInUse(), 110.0f);
    setSwitch (processor, ParamId::isDelaySyncOn, true);
    EXPECT_EQ (processor.delay.tempoInUse(), 40.0f);

    // The standalone program has no host tempo to follow.
    ZkPluginAudioProcessor standalone;
    standalone.setStandaloneOverrideForTesting (true);
    standalone.prepareToPlay (48000.0, 256);
    standalone.setPlayHead (&playHead);
    playHead.bpm = 150.0;
    processOneBlock (standalone);
    EXPECT_EQ (standalone.delay.tempoInUse(), 80.0f);
    processor.setPlayHead (nullptr);
    standalone.setPlayHead (nullptr);
}

TEST (HostTempo, TempoNoIntegerCanHoldIsRefused)
{
    TempoPlayHead playHead;
    const auto plugin = makeSyncedPlugin (playHead);
    auto& processor = *plugin;
    processOneBlock (processor);
    ASSERT_EQ (processor.hostBpm.load(), 120);

    const double refused[] = { std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               0.0,
                               -90.0,
                               0.5,
                               1.0e300 };
    for (const double tempo : refused)
    {
        playHead.bpm = tempo;
        processOneBlock (processor);
        EXPECT_EQ (processor.hostBpm.load(), 120) << tempo;
        EXPECT_EQ (processor.delay.tempoInUse(), 120.0f) << tempo;
    }
    processor.setPlayHead (nullptr);
}
