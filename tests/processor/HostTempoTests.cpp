// The host's tempo as the processor takes it: a synced delay follows it on its own, as the number the host
// reports (a host that keeps tempo in ticks reports 110 bpm as 109.99999993), and a tempo that is no tempo
// (not a number, infinite, zero, negative, absurdly large) is refused and changes nothing.
#include <gtest/gtest.h>

#include "dsp/common/ParameterIds.h"
#include "processor/ZkPluginAudioProcessor.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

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

    const std::pair<double, float> cases[] = { { 120.0, 120.0f }, { 97.6, 97.6f }, { 200.0, 180.0f }, { 20.0, 40.0f } };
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

TEST (HostTempo, TempoThatIsNoTempoIsRefused)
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

// A click through the synced quarter-note delay: the echo lands 60 / bpm seconds later at the tempo the host
// reports, fractions included, not at a tempo cut to a whole number.
TEST (HostTempo, SyncedEchoLandsAtTheHostsOwnTempo)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    for (const double hostTempo : { 109.99999993, 127.5 })
    {
        SCOPED_TRACE (hostTempo);
        TempoPlayHead playHead;
        playHead.bpm = hostTempo;
        const auto plugin = makeSyncedPlugin (playHead);
        auto& processor = *plugin;
        auto set = [&processor] (const char* id, float plainValue)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        };
        // The click and its echo alone: every other stage off.
        for (const char* id : { ParamId::isLowCutOn, ParamId::isHighCutOn, ParamId::isGateOn, ParamId::isCompOn,
                                ParamId::isOverdriveOn, ParamId::isAmpOn, ParamId::isCabOn, ParamId::isChorusOn,
                                ParamId::isPhaserOn, ParamId::isReverbOn, ParamId::isDynControlOn })
            set (id, 0.0f);
        set (ParamId::isDelayMonoStereo, 0.0f);          // separate echoes per channel
        set (ParamId::isDelayDigitalAnalog, 0.0f);       // clean repeats
        set (ParamId::delayTimeDivision, 8.0f);          // one beat
        set (ParamId::delayFeedback, 0.0f);              // one echo only
        set (ParamId::delayLevel, 1.0f);
        set (ParamId::isDelayOn, 1.0f);

        // A quarter of a second to settle the echo time, then the click, then two seconds.
        const int clickAt = 24 * blockSize;
        std::vector<float> output;
        for (int block = 0; block < 24 + 190; ++block)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            buffer.clear();
            if (block * blockSize == clickAt)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, 0, 1.0f);
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }

        // The echo is interpolated between neighbouring samples: its position is the centre of its energy.
        size_t peak = (size_t) clickAt + 100;
        for (size_t i = peak; i < output.size(); ++i)
            if (std::abs (output[i]) > std::abs (output[peak]))
                peak = i;
        double weighted = 0.0, total = 0.0;
        for (size_t i = peak - 4; i <= peak + 4; ++i)
        {
            weighted += (double) i * std::abs (output[i]);
            total += std::abs (output[i]);
        }
        ASSERT_GT (total, 0.0);

        const double echoOffset = weighted / total - (double) clickAt;
        const double expected = 60.0 / hostTempo * rate;
        RecordProperty ("echoOffsetAt" + std::to_string (hostTempo), std::to_string (echoOffset - expected));
        EXPECT_NEAR (echoOffset, expected, 2.0);
        processor.setPlayHead (nullptr);
    }
}
