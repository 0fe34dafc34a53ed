#pragma once

#include "dsp/common/StageSupport.h"
#include "dsp/common/AudioHandOff.h"
#include "dsp/filters/DiodeClipper.h"
#include "dsp/filters/FirstOrderFilter.h"

#include <array>

// Overdrive pedal in front of the amplifier: per channel a driven, asymmetric diode clipper with a band-
// limiting high-pass before it, a little dry signal mixed back, a DC blocker and a low-pass that closes as
// the drive rises; then a tone low-pass and the output level with a drive-dependent compensation.
//
// odDrive, odTone and odLevel may change on any thread: the values are handed over and the gains and
// filter designs are redone by the processing thread at the start of its next block.
class ZkOverdrive_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    ZkOverdrive_I();
    ~ZkOverdrive_I() override;

    void bindParameters (juce::AudioProcessorValueTreeState& state);
    // Not while process() runs (the processor's set-up).
    void prepare (double sampleRate);
    // Clears the clippers' and tone filters' state (audio thread, or while no audio runs).
    void reset() noexcept;
    // In place, 1 or 2 channels; does nothing while isOverdriveOn is off.
    void process (float* const* channels, int numSamples, int numChannels) noexcept;
    // The same whether switched on or not: the processor's crossfade runs it while the switch fades.
    void processSwitchedIn (float* const* channels, int numSamples, int numChannels) noexcept;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    bool isOn() const noexcept { return isSwitchOn (isOverdriveOn); }

    // Level compensation in dB at drive 0.0, 0.1, ..., 1.0.
    static constexpr std::array<float, 11> compensationDb { -6.5f, -6.9f,  -7.9f,  -8.2f,  -8.8f, -9.4f,
                                                            -9.8f, -10.2f, -10.5f, -10.8f, -11.0f };

    // The design in use (read on the processing thread, or while no audio runs).
    double getDriveGain() const noexcept { return clippers[0].inputGain; }
    float getPostLowPassFrequency() const noexcept { return clippers[0].postLowPass.frequency; }
    float getDriveCompensation() const noexcept { return driveCompensation; }
    float getToneFrequency() const noexcept { return toneFilters[0].frequency; }
    float getLevelGain() const noexcept { return levelGain; }
    const DiodeClipper& getClipper (int channel) const noexcept { return clippers[(size_t) channel & 1u]; }

private:
    void setDrive (float value) noexcept;
    void setTone (float value) noexcept;
    void setLevel (float value) noexcept;
    void takePendingChanges() noexcept;

    std::array<DiodeClipper, 2> clippers;
    std::array<FirstOrderFilter, 2> toneFilters;
    float levelGain = 0.5f;
    float driveCompensation = 1.0f;

    HandOff<float> drive { 0.5f }, tone { 0.5f }, level { 0.5f };

    juce::AudioProcessorValueTreeState* boundState = nullptr;
    std::atomic<float>* isOverdriveOn = nullptr;
    std::atomic<float>* odDrive = nullptr;
    std::atomic<float>* odTone = nullptr;
    std::atomic<float>* odLevel = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ZkOverdrive_I)
};
