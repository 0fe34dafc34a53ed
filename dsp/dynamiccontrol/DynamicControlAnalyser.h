#pragma once

#include "dsp/common/AudioHandOff.h"

#include <atomic>
#include <vector>

// Tells rhythm playing (low, full chords) from lead playing (single high notes). The mono input is split
// at a crossover into a low and a high band; over a short window the weighted band levels decide a lead
// flag, and over a long window the share of lead flags becomes leadAmount (0 rhythm .. 1 lead).
//
// Runs on the audio thread. Balance, smoothing and reset requests from other threads are handed over and
// carried out at the start of the next block; leadAmount is published as an atomic for the morph timer.
// The running sums are kept in double so that hours of playing do not make them drift.
class DynamicControlAnalyser
{
public:
    DynamicControlAnalyser();

    // Sizes the histories for the sample rate and clears the analysis. Not while process() runs.
    void prepare (double sampleRate);

    // Owner thread (audio thread, or while no audio runs): take effect at once.
    void setBalance (float balance) noexcept;
    void setSmoothing (float smoothing) noexcept;
    void reset() noexcept;

    // Any thread: carried out at the start of the next block.
    void requestBalance (float balance) noexcept { pendingBalance.set (balance); }
    void requestSmoothing (float smoothing) noexcept { pendingSmoothing.set (smoothing); }
    void requestReset() noexcept { resetRequest.request(); }

    // One block of the mono analysis mix (input gain already applied).
    void process (const float* mono, int numSamples) noexcept;

    float getLeadAmount() const noexcept { return leadAmount.load (std::memory_order_relaxed); }
    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }
    void setActive (bool shouldBeActive) noexcept { active.store (shouldBeActive, std::memory_order_relaxed); }

    struct Coefficients
    {
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    // The set-up in use (read on the processing thread, or while no audio runs).
    float getCrossoverFrequency() const noexcept { return crossoverFrequency; }
    const Coefficients& getLowPass() const noexcept { return lowPass; }
    const Coefficients& getHighPass() const noexcept { return highPass; }
    float getLowWeight() const noexcept { return lowWeight; }
    float getHighWeight() const noexcept { return highWeight; }
    int getShortWindow() const noexcept { return shortWindow; }
    int getLongWindow() const noexcept { return longWindow; }
    int getShortCapacity() const noexcept { return (int) lowHistory.size(); }
    int getLongCapacity() const noexcept { return (int) flagHistory.size(); }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    // Direct form I state of one of two cascaded sections per band (process() runs both bands side by side).
    struct Section
    {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    void takePendingChanges() noexcept;
    void publishLeadAmount() noexcept;

    std::atomic<bool> active { false };
    double sampleRate = 48000.0;
    float twoPiOverFs = 0.00013089969f;
    float crossoverFrequency = 600.0f;
    Coefficients lowPass, highPass;
    Section lowSections[2], highSections[2];

    // Squared band samples of the short window and squared lead flags of the long one. Entries beyond the
    // current window are always zero and every sum equals the sum of its window: a shrinking window takes
    // the entries it leaves out of its sum, a growing one fills the entries it takes in with its mean.
    std::vector<float> lowHistory, highHistory, flagHistory;
    double lowSum = 0.0, highSum = 0.0, flagSum = 0.0;
    int shortIndex = 0, longIndex = 0;
    int shortWindow = 1, longWindow = 1;
    double inverseShortWindow = 1.0, inverseLongWindow = 1.0;

    float lowWeight = 2.0f;
    float highWeight = 2.75f;
    float leadFlag = 0.0f;
    std::atomic<float> leadAmount { 0.0f };

    HandOff<float> pendingBalance { 0.5f }, pendingSmoothing { 0.5f };
    HandOff<void> resetRequest;
};
