#pragma once

#include "dsp/common/AudioHandOff.h"
#include "dsp/common/PresentChannels.h"
#include "dsp/filters/BiquadFilter.h"
#include "dsp/filters/FirstOrderFilter.h"

#include <array>
#include <atomic>

// The tone controls around one amplifier channel: bass shelf and middle peak before the model, treble shelf
// and the smoothed volume after it. Every control carries the channel's own offset in dB.
//
// The setters may run on any thread while the audio thread processes: they only store the new level and
// request a redesign; the audio thread redesigns its filters at the start of its next block, so it
// never sees a coefficient set that is half written.
class ToneStack
{
public:
    struct VolumeSmoother
    {
        float samplesPerMs = 48.0f;
        float coefficient = 0.0f; // 0 until prepared: the volume jumps to its target
        float target = 1.0f;
        float current = 1.0f;
    };

    ToneStack (float trebleFrequency, float middleFrequency, float bassFrequency, float trebleOffset,
               float middleOffset, float bassOffset, float volumeOffset);

    // Any thread. Levels in dB without the channel offset; each logs its line where logging is allowed.
    void setBass (float decibels);
    void setMiddle (float decibels);
    void setTreble (float decibels);
    void setVolume (float decibels);

    // Not concurrent with processing: rate-dependent set-up; also designs from the current levels.
    void prepare (double sampleRate) noexcept;
    // Audio thread or audio stopped: filter states 0, volume settled on its target.
    void reset() noexcept;

    // In place over at most two channels. processPreModel also takes up the levels set since the last block.
    void processPreModel (float* const* channels, int numSamples, int numChannels) noexcept;
    // With the model's high-pass pair given, it runs first, in the same sample loop (ZkAmp hands it over so
    // that its recursion overlaps the treble's and the volume's).
    void processPostModel (float* const* channels, int numSamples, int numChannels,
                           std::array<BiquadFilter, 2>* modelHighPass = nullptr) noexcept;

    // Takes up the levels set since the last call (done by processPreModel; tests and set-up call it).
    void applyPendingChanges() noexcept;

    const float trebleFrequency, middleFrequency, bassFrequency;
    const float trebleOffset, middleOffset, bassOffset, volumeOffset;

    std::array<FirstOrderFilter, 2> bassFilters;
    std::array<FirstOrderFilter, 2> trebleFilters;
    std::array<BiquadFilter, 2> middleFilters;
    std::array<VolumeSmoother, 2> volume;

private:
    void designAll() noexcept;
    template <int NumChannels>
    void runPreModel (const PresentChannels& present, int numSamples) noexcept;
    template <int NumChannels, bool WithHighPass>
    void runPostModel (const PresentChannels& present, int numSamples,
                       std::array<BiquadFilter, 2>& modelHighPass) noexcept;

    // Levels in dB as set (without offsets), and the redesign requested after each change.
    std::atomic<float> bassLevel { 0.0f }, middleLevel { 0.0f }, trebleLevel { 0.0f }, volumeLevel { 0.0f };
    HandOff<void> redesignRequest;

    void publishLevel (std::atomic<float>& level, float decibels, const char* logFormat, float offset);
};
