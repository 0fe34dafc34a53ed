#include "processor/ZkPluginAudioProcessor.h"

#include <cmath>
#include <memory>

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// Shown name: the identifier with its first letter in upper case.
juce::String displayNameFor (const juce::String& id)
{
    return id.substring (0, 1).toUpperCase() + id.substring (1);
}

// A linear range in steps of 0.01 that never yields a non-finite value: a host may send not-a-number,
// which would otherwise be stored, saved and fed to the audio road. Not-a-number becomes the default;
// an infinity is clamped like any other value out of range (the parameter clamps before converting).
juce::NormalisableRange<float> finiteRange (float minimum, float maximum, float defaultValue)
{
    const float defaultProportion = (defaultValue - minimum) / (maximum - minimum);
    juce::NormalisableRange<float> range (
        minimum, maximum,
        [defaultValue] (float start, float end, float proportion)
        {
            return std::isnan (proportion) ? defaultValue : start + (end - start) * proportion;
        },
        [defaultProportion] (float start, float end, float value)
        {
            return std::isnan (value) ? defaultProportion : (value - start) / (end - start);
        });
    range.interval = 0.01f;
    return range;
}

void addFloat (Layout& layout, const juce::String& id, float minimum, float maximum, float defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, displayNameFor (id),
                                                             finiteRange (minimum, maximum, defaultValue),
                                                             defaultValue));
}

std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const juce::String& id, const juce::String& displayName,
                                                             bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, displayName, defaultValue);
}

void addBool (Layout& layout, const juce::String& id, bool defaultValue)
{
    layout.add (makeBoolParameter (id, displayNameFor (id), defaultValue));
}

void addTunerParameters (Layout& layout)
{
    addBool (layout, "isTunerMuted", true);
    addFloat (layout, "tunerPitch", 432.0f, 445.0f, 440.0f);
}

// Each dynamic-control row morphs one target parameter and takes that target's range.
constexpr float dynRowMinimum[10] = { 0, -12, 0, -12, 0, 0, 0, 0, 0, 0 };
constexpr float dynRowMaximum[10] = { 1, 12, 1, 12, 1, 1, 1, 1, 1, 1 };
constexpr float dynRhythmDefault[10] = { 0.25f, -3, 0.25f, -3, 0.25f, 0.5f, 0.2f, 0.2f, 0.1f, 0.1f };
constexpr float dynLeadDefault[10] = { 0.75f, 1, 0.75f, 1, 0.75f, 0.8f, 0.9f, 0.9f, 0.5f, 0.5f };

void addDynamicControlParameters (Layout& layout)
{
    addBool (layout, "isDynControlOn", true);
    addFloat (layout, "dynBal", 0.0f, 1.0f, 0.5f);
    addFloat (layout, "dynSmooth", 0.0f, 1.0f, 0.5f);

    for (int n = 0; n < 10; ++n)
    {
        const juce::String row (n);
        addBool (layout, "isDynOn_" + row, false);
        addFloat (layout, "dynRhytmVal_" + row, dynRowMinimum[n], dynRowMaximum[n], dynRhythmDefault[n]);
        addFloat (layout, "dynLeadVal_" + row, dynRowMinimum[n], dynRowMaximum[n], dynLeadDefault[n]);
    }
}

void addCutParameters (Layout& layout)
{
    addBool (layout, "isLowCutOn", false);
    addFloat (layout, "lowCutFreq", 50.0f, 150.0f, 60.0f);
    addBool (layout, "isHighCutOn", false);
    addFloat (layout, "highCutFreq", 6000.0f, 20000.0f, 16000.0f);
}

void addOverdriveParameters (Layout& layout)
{
    addBool (layout, "isOverdriveOn", false);
    addFloat (layout, "odDrive", 0.0f, 1.0f, 0.5f);
    addFloat (layout, "odTone", 0.0f, 1.0f, 0.5f);
    addFloat (layout, "odLevel", 0.0f, 1.0f, 0.5f);
}

void addAmpParameters (Layout& layout)
{
    addBool (layout, "isAmpOn", false);
    addBool (layout, "ch1orCh2", false);
    for (const juce::String channel : { "1", "2" })
    {
        addFloat (layout, "gain_" + channel, 0.0f, 1.0f, 0.5f);
        addFloat (layout, "volume_" + channel, -12.0f, 12.0f, 0.0f);
        addFloat (layout, "treble_" + channel, -9.0f, 9.0f, 0.0f);
        addFloat (layout, "middle_" + channel, -9.0f, 9.0f, 0.0f);
        addFloat (layout, "bass_" + channel, -9.0f, 9.0f, 0.0f);
    }
}

void addChorusParameters (Layout& layout)
{
    addBool (layout, "isChorusOn", false);
    addFloat (layout, "isChorusMonoStereo", 0.0f, 2.0f, 0.0f);
    addFloat (layout, "chorusLevel", 0.0f, 1.0f, 0.8f);
    addFloat (layout, "chorusRate", 0.0f, 1.0f, 0.3f);
    addFloat (layout, "chorusDepth", 0.0f, 1.0f, 0.4f);
}

void addPhaserParameters (Layout& layout)
{
    addBool (layout, "isPhaserOn", false);
    addFloat (layout, "isPhaserMonoStereo", 0.0f, 2.0f, 0.0f);
    addFloat (layout, "phaserLevel", 0.0f, 1.0f, 0.8f);
    addFloat (layout, "phaserRate", 0.0f, 1.0f, 0.5f);
    addFloat (layout, "phaserDepth", 0.0f, 1.0f, 0.5f);
}

void addDelayParameters (Layout& layout)
{
    addBool (layout, "isDelayOn", false);
    addBool (layout, "isDelaySyncOn", true);
    addBool (layout, "isDelayDigitalAnalog", false);
    addBool (layout, "isDelayMonoStereo", true);
    addBool (layout, "isDelaySpillOverOn", false);
    addFloat (layout, "delayLevel", 0.0f, 1.0f, 0.2f);
    addFloat (layout, "delayFeedback", 0.0f, 1.0f, 0.25f);
    addFloat (layout, "delayTimeDivision", 0.0f, 14.0f, 8.0f);
    addFloat (layout, "delayBpm", 40.0f, 180.0f, 80.0f);
}

void addReverbParameters (Layout& layout)
{
    addBool (layout, "isReverbOn", false);
    addBool (layout, "isReverbSpillOverOn", false);
    addFloat (layout, "reverbLevel", 0.0f, 1.0f, 0.25f);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout ZkPluginAudioProcessor::createParameterLayout()
{
    Layout layout;
    addFloat (layout, "inputGaindB", -20.0f, 20.0f, 0.0f);
    addFloat (layout, "outputGaindB", -20.0f, 20.0f, 0.0f);
    addFloat (layout, "fxVisible", 0.0f, 3.0f, 1.0f);
    addTunerParameters (layout);
    addDynamicControlParameters (layout);
    addCutParameters (layout);
    addBool (layout, "isGateOn", false);
    addFloat (layout, "gateThreshold", -90.0f, -40.0f, -80.0f);
    addBool (layout, "isCompOn", false);
    addFloat (layout, "compCompression", 0.0f, 1.0f, 0.6f);
    addOverdriveParameters (layout);
    addAmpParameters (layout);
    addBool (layout, "isCabOn", false);
    addChorusParameters (layout);
    addPhaserParameters (layout);
    addDelayParameters (layout);
    addReverbParameters (layout);
    return layout;
}

void ZkPluginAudioProcessor::bindParameterPointers()
{
    inputGainDbParam = parameters.getRawParameterValue ("inputGaindB");
    outputGainDbParam = parameters.getRawParameterValue ("outputGaindB");
    currentPage = (int) parameters.getRawParameterValue ("fxVisible")->load();

    tuner.bindParameters (parameters);
    dynamicControl.bindParameters (parameters);
    prePostEq.bindParameters (parameters);
    noiseGate.bindParameters (parameters);
    compressor.bindParameters (parameters);
    overdrive.bindParameters (parameters);
    amp.bindParameters (parameters);
    cabinet.bindParameters (parameters);
    chorus.bindParameters (parameters);
    phaser.bindParameters (parameters);
    delay.bindParameters (parameters);
    reverb.bindParameters (parameters);
}

void ZkPluginAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "inputGaindB")
        inputGain.store (decibelsToGain (newValue), std::memory_order_relaxed);
    else if (parameterID == "outputGaindB")
        outputGain.store (decibelsToGain (newValue), std::memory_order_relaxed);
}
