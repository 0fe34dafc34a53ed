#pragma once

#include "dsp/common/StageSupport.h"
#include "dsp/common/AudioHandOff.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <vector>

// Pitch detector of the tuner page. While the page is shown it low-passes and decimates the input to
// about 8 kHz, collects non-overlapping windows and finds the pitch of each by the normalised square
// difference (first strong peak, parabolic interpolation). It can also ask the processor to mute.
class ZkTuner : public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr double noPitch = 1.0;
    static constexpr double lowestPitchHz = 26.0;
    static constexpr double highestPitchHz = 1400.0;

    ZkTuner();
    ~ZkTuner() override;

    void bindParameters (juce::AudioProcessorValueTreeState& state);
    void prepare (double sampleRate, int capacity);
    void reset();
    void analyse (float* const* channels, int numSamples, int numChannels);
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    bool isActive() const noexcept { return active.load (std::memory_order_acquire); }
    bool isMuted() const noexcept { return muted.load (std::memory_order_relaxed); }

    // The reference pitch of A4 in Hz: only the display uses it.
    float getReferencePitch() const noexcept { return readParameter (tunerPitchValue, 440.0f); }

    // Last result in Hz, 1.0 when the last window held no pitch; read by the display.
    float getDetectedFrequency() const noexcept { return (float) detectedFrequency.load (std::memory_order_relaxed); }

    // The set-up for the current rate (read off the audio thread, after prepare).
    double getAnalysisRate() const noexcept { return analysisRate; }
    int getDecimation() const noexcept { return decimation; }
    int getWindowSize() const noexcept { return windowSize; }
    int getFftOrder() const noexcept { return fftOrder; }
    int getLagCount() const noexcept { return lagCount; }
    int getNumAntiAliasSections() const noexcept { return (int) antiAliasFilters.size(); }

    // The tuner page is page 0 of `fxVisible`; the page number is the value truncated, as everywhere.
    static bool isTunerPage (float fxVisible) noexcept { return (int) fxVisible == 0; }

private:
    void setActive (bool shouldBeActive) noexcept;
    void clearFiltersAndBuffers() noexcept;
    void collect (const float* samples, int numSamples) noexcept;
    void analyseWindow() noexcept;

    std::atomic<float>* isTunerMutedValue = nullptr;
    std::atomic<float>* tunerPitchValue = nullptr;
    std::atomic<float>* fxVisibleValue = nullptr;
    juce::AudioProcessorValueTreeState* boundState = nullptr;

    std::atomic<bool> muted { true };
    std::atomic<bool> active { false };
    HandOff<void> clearRequest;
    std::atomic<double> detectedFrequency { 0.0 };

    double analysisRate = 48000.0;
    int decimation = 6;
    int windowSize = 1024;
    int fftOrder = 11;
    int fftSize = 2048;
    int lagCount = 0;
    int fillCount = 0;
    float peakThreshold = 0.8f;

    std::vector<juce::dsp::IIR::Filter<float>> antiAliasFilters;
    std::vector<float> inputBuffer;
    std::vector<float> accumulationBuffer;
    std::vector<float> windowBuffer;
    std::vector<float> fftData;
    std::vector<float> nsdf;

    juce::dsp::FFT fft2048 { 11 };
    juce::dsp::FFT fft4096 { 12 };
    juce::dsp::FFT* fft = &fft2048;
};
