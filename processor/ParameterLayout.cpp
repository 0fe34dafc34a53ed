/*
 * Declares every parameter the processor exposes. Each float gets a range that turns not-a-number
 * into its default, and each switch is a parameter that holds only 0 or 1. createParameterLayout
 * adds the groups in a fixed order. bindParameterPointers then hands the tree to every stage so
 * each can take its own value pointers, and parameterChanged turns the two decibel gains into
 * linear values held in atomics.
 */
#include "processor/ZkPluginAudioProcessor.h"

#include <atomic>
#include <cmath>
#include <memory>

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// Shown name: the identifier with its first letter in upper case.
juce::String displayNameFor (const juce::String& id)
{
    // "inputGaindB" becomes "InputGaindB"; the rest of the identifier is kept as it is.
    return id.substring (0, 1).toUpperCase() + id.substring (1);
}

// A linear range in steps of 0.01 that never yields a non-finite value: a host may send not-a-number,
// which would otherwise be stored, saved and fed to the audio road. Not-a-number becomes the default;
// an infinity is clamped like any other value out of range (the parameter clamps before converting).
juce::NormalisableRange<float> finiteRange (float minimum, float maximum, float defaultValue)
{
    // The default as a proportion of the range: lowCutFreq, from 50 to 150 with a default of 60,
    // gives 0.1.
    const float defaultProportion = (defaultValue - minimum) / (maximum - minimum);
    juce::NormalisableRange<float> range (
        minimum, maximum,
        [defaultValue] (float start, float end, float proportion)
        { return std::isnan (proportion) ? defaultValue : start + (end - start) * proportion; },
        [defaultProportion] (float start, float end, float value)
        { return std::isnan (value) ? defaultProportion : (value - start) / (end - start); });
    // Values snap to steps of 0.01 counted from the minimum.
    range.interval = 0.01f;
    return range;
}

void addFloat (Layout& layout, const juce::String& id, float minimum, float maximum, float defaultValue)
{
    // Each parameter uses version hint 1, and the same default serves both as the range's
    // not-a-number value and as the parameter's default.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, displayNameFor (id),
                                                             finiteRange (minimum, maximum, defaultValue),
                                                             defaultValue));
}

// A switch that holds exactly 0 or 1. JUCE's bool parameter keeps whatever float a host sends (0.7787 stays
// 0.7787) while a saved state holds the snapped value, so a restore over another "on" left the odd value
// behind, and not-a-number was saved as "nan"; here not-a-number gives the default. Any thread may set it.
// The base class's get() reads a value this class never writes: a switch is read through getValue() or
// the tree's raw value, as everything in this program does.
class SwitchParameter final : public juce::AudioParameterBool
{
public:
    SwitchParameter (const juce::String& id, const juce::String& displayName, bool defaultValue)
        : juce::AudioParameterBool (juce::ParameterID { id, 1 }, displayName, defaultValue)
        , isOnByDefault (defaultValue)
        , state (defaultValue ? 1.0f : 0.0f)
    {
    }

private:
    // Hosts and the tree read the stored 0 or 1, not the value the base class keeps.
    float getValue() const override { return state.load(); }

    void setValue (float newValue) override
    {
        // 0.5 and above counts as on: 0.7787 is stored as 1.0, 0.3 as 0.0, and not-a-number as the
        // default; valueChanged then passes the switch state on.
        const bool on = std::isnan (newValue) ? isOnByDefault : newValue >= 0.5f;
        state.store (on ? 1.0f : 0.0f);
        valueChanged (on);
    }

    const bool isOnByDefault;
    // Atomic, so setValue on one thread and getValue on another need no lock.
    std::atomic<float> state;
};

std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const juce::String& id, const juce::String& displayName,
                                                             bool defaultValue)
{
    // Returned as the base type, so the layout and any caller treat it as an ordinary bool
    // parameter.
    return std::make_unique<SwitchParameter> (id, displayName, defaultValue);
}

void addBool (Layout& layout, const juce::String& id, bool defaultValue)
{
    layout.add (makeBoolParameter (id, displayNameFor (id), defaultValue));
}

void addTunerParameters (Layout& layout)
{
    addBool (layout, ParamId::isTunerMuted, true);
    // Reference pitch runs from 432 to 445, 440 by default; the mute switch is on by default.
    addFloat (layout, ParamId::tunerPitch, 432.0f, 445.0f, 440.0f);
}

// Each dynamic-control row morphs one target parameter and takes that target's range.
constexpr float dynRowMinimum[ParamId::dynRowCount] = { 0, -12, 0, -12, 0, 0, 0, 0, 0, 0 };
// Indexed by row: rows 1 and 3 span -12 to 12 and every other row spans 0 to 1; the two default
// tables give the rhythm and lead values within those ranges.
constexpr float dynRowMaximum[ParamId::dynRowCount] = { 1, 12, 1, 12, 1, 1, 1, 1, 1, 1 };
constexpr float dynRhythmDefault[ParamId::dynRowCount] = { 0.25f, -3, 0.25f, -3, 0.25f, 0.5f, 0.2f, 0.2f, 0.1f, 0.1f };
constexpr float dynLeadDefault[ParamId::dynRowCount] = { 0.75f, 1, 0.75f, 1, 0.75f, 0.8f, 0.9f, 0.9f, 0.5f, 0.5f };

void addDynamicControlParameters (Layout& layout)
{
    addBool (layout, ParamId::isDynControlOn, true);
    addFloat (layout, ParamId::dynBal, 0.0f, 1.0f, 0.5f);
    addFloat (layout, ParamId::dynSmooth, 0.0f, 1.0f, 0.5f);

    // Each row gets an on switch, off by default, and a rhythm value and a lead value that share
    // the row's range.
    for (int n = 0; n < ParamId::dynRowCount; ++n)
    {
        addBool (layout, ParamId::isDynOn[n], false);
        addFloat (layout, ParamId::dynRhytmVal[n], dynRowMinimum[n], dynRowMaximum[n], dynRhythmDefault[n]);
        addFloat (layout, ParamId::dynLeadVal[n], dynRowMinimum[n], dynRowMaximum[n], dynLeadDefault[n]);
    }
}

void addCutParameters (Layout& layout)
{
    addBool (layout, ParamId::isLowCutOn, false);
    addFloat (layout, ParamId::lowCutFreq, 50.0f, 150.0f, 60.0f);
    addBool (layout, ParamId::isHighCutOn, false);
    addFloat (layout, ParamId::highCutFreq, 6000.0f, 20000.0f, 16000.0f);
}

void addOverdriveParameters (Layout& layout)
{
    addBool (layout, ParamId::isOverdriveOn, false);
    addFloat (layout, ParamId::odDrive, 0.0f, 1.0f, 0.5f);
    addFloat (layout, ParamId::odTone, 0.0f, 1.0f, 0.5f);
    addFloat (layout, ParamId::odLevel, 0.0f, 1.0f, 0.5f);
}

void addAmpParameters (Layout& layout)
{
    addBool (layout, ParamId::isAmpOn, false);
    addBool (layout, ParamId::ch1orCh2, false);
    // Five values per amp channel, with the same ranges and defaults for each: gain 0 to 1, volume
    // -12 to 12, and three tone controls -9 to 9.
    for (int channel = 0; channel < ParamId::ampChannelCount; ++channel)
    {
        addFloat (layout, ParamId::gain[channel], 0.0f, 1.0f, 0.5f);
        addFloat (layout, ParamId::volume[channel], -12.0f, 12.0f, 0.0f);
        addFloat (layout, ParamId::treble[channel], -9.0f, 9.0f, 0.0f);
        addFloat (layout, ParamId::middle[channel], -9.0f, 9.0f, 0.0f);
        addFloat (layout, ParamId::bass[channel], -9.0f, 9.0f, 0.0f);
    }
}

void addChorusParameters (Layout& layout)
{
    addBool (layout, ParamId::isChorusOn, false);
    // A float from 0 to 2 in steps of 0.01, not a switch, with a default of 0.
    addFloat (layout, ParamId::isChorusMonoStereo, 0.0f, 2.0f, 0.0f);
    addFloat (layout, ParamId::chorusLevel, 0.0f, 1.0f, 0.8f);
    addFloat (layout, ParamId::chorusRate, 0.0f, 1.0f, 0.3f);
    addFloat (layout, ParamId::chorusDepth, 0.0f, 1.0f, 0.4f);
}

void addPhaserParameters (Layout& layout)
{
    addBool (layout, ParamId::isPhaserOn, false);
    addFloat (layout, ParamId::isPhaserMonoStereo, 0.0f, 2.0f, 0.0f);
    addFloat (layout, ParamId::phaserLevel, 0.0f, 1.0f, 0.8f);
    addFloat (layout, ParamId::phaserRate, 0.0f, 1.0f, 0.5f);
    addFloat (layout, ParamId::phaserDepth, 0.0f, 1.0f, 0.5f);
}

void addDelayParameters (Layout& layout)
{
    addBool (layout, ParamId::isDelayOn, false);
    addBool (layout, ParamId::isDelaySyncOn, true);
    addBool (layout, ParamId::isDelayDigitalAnalog, false);
    addBool (layout, ParamId::isDelayMonoStereo, true);
    addBool (layout, ParamId::isDelaySpillOverOn, false);
    addFloat (layout, ParamId::delayLevel, 0.0f, 1.0f, 0.2f);
    addFloat (layout, ParamId::delayFeedback, 0.0f, 1.0f, 0.25f);
    // Runs from 0 to 14 in steps of 0.01 with a default of 8; the BPM below spans 40 to 180.
    addFloat (layout, ParamId::delayTimeDivision, 0.0f, 14.0f, 8.0f);
    addFloat (layout, ParamId::delayBpm, 40.0f, 180.0f, 80.0f);
}

void addReverbParameters (Layout& layout)
{
    addBool (layout, ParamId::isReverbOn, false);
    addBool (layout, ParamId::isReverbSpillOverOn, false);
    addFloat (layout, ParamId::reverbLevel, 0.0f, 1.0f, 0.25f);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout ZkPluginAudioProcessor::createParameterLayout()
{
    // Parameters are added in this order, which sets each one's index in the processor's parameter
    // list: inserting or moving one shifts the indices of every parameter after it.
    Layout layout;
    addFloat (layout, ParamId::inputGaindB, -20.0f, 20.0f, 0.0f);
    addFloat (layout, ParamId::outputGaindB, -20.0f, 20.0f, 0.0f);
    addFloat (layout, ParamId::fxVisible, 0.0f, 3.0f, 1.0f);
    addTunerParameters (layout);
    addDynamicControlParameters (layout);
    addCutParameters (layout);
    addBool (layout, ParamId::isGateOn, false);
    addFloat (layout, ParamId::gateThreshold, -90.0f, -40.0f, -80.0f);
    addBool (layout, ParamId::isCompOn, false);
    addFloat (layout, ParamId::compCompression, 0.0f, 1.0f, 0.6f);
    addOverdriveParameters (layout);
    addAmpParameters (layout);
    addBool (layout, ParamId::isCabOn, false);
    addChorusParameters (layout);
    addPhaserParameters (layout);
    addDelayParameters (layout);
    addReverbParameters (layout);
    return layout;
}

void ZkPluginAudioProcessor::bindParameterPointers()
{
    // Pointers into the tree's atomic values, looked up by ID once here.
    inputGainDbParam = parameters.getRawParameterValue (ParamId::inputGaindB);
    outputGainDbParam = parameters.getRawParameterValue (ParamId::outputGaindB);
    // Read once here: the page is the value cut to an integer, so 2.7 gives 2.
    currentPage = (int) parameters.getRawParameterValue (ParamId::fxVisible)->load();

    // Each stage binds to the same tree.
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
    // Only the two decibel gains are handled here: each new value is converted to a linear gain
    // and stored in its atomic, and every other ID is ignored.
    if (parameterID == ParamId::inputGaindB)
        inputGain.store (decibelsToGain (newValue), std::memory_order_relaxed);
    else if (parameterID == ParamId::outputGaindB)
        outputGain.store (decibelsToGain (newValue), std::memory_order_relaxed);
}
