#pragma once

#include "dsp/common/PresentChannels.h"
#include "dsp/common/StageSupport.h"
#include "dsp/common/TripleBuffer.h"
#include "dsp/filters/BiquadFilter.h"

#include <array>
#include <atomic>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

// One entry of the headphone table: band k is (frequencyHz[k], q[k], gainDb[k]); band 0 is a low shelf,
// bands 1 to 8 are peaks, band 9 is a high shelf.
struct HeadphoneModel
{
    struct Band
    {
        float frequencyHz, q, gainDb;
    };

    static constexpr int numBands = 10;

    HeadphoneModel (std::string brandName, std::string modelName, std::initializer_list<Band> bands);

    std::string brand;
    std::string model;
    float frequencyHz[numBands] {};
    float q[numBands] {};
    float gainDb[numBands] {};
};

// The 33 entries in chooser order; entry 0 is "NONE". Built once, on first use.
const std::vector<HeadphoneModel>& headphoneModelTable();

// Ten-band correction of the chosen headphones, applied by the standalone program.
// The model is chosen from the message thread or a state restore while audio runs: every design is made
// aside and handed to the audio thread whole (triple buffer), and `enabled` is published only after it.
class HeadphoneEq
{
public:
    static constexpr int numBands = HeadphoneModel::numBands;
    static constexpr int maxChannels = 2;

    HeadphoneEq();

    void prepare (double sampleRate);
    void reset();
    void process (float* const* channels, int numSamples, int numChannels);

    bool isEnabled() const noexcept { return enabled.load (std::memory_order_acquire); }

    void selectModel (int index);
    void selectModelByName (const juce::String& name);
    int getSelectedModel() const noexcept { return selectedModel.load (std::memory_order_relaxed); }
    juce::String getSelectedModelName() const;

    const std::vector<HeadphoneModel>& getModels() const noexcept { return models; }

    // The latest design handed to the audio thread (the same for both channels), and whether band k is
    // bypassed because it lies too close to the Nyquist frequency at the current rate.
    BiquadFilter getDesignedBand (int band) const;
    bool isBandBypassed (int band) const;

private:
    struct Design
    {
        std::array<BiquadFilter, numBands> bands {};
        std::array<bool, numBands> bypassed {};
    };

    void designFromModel (const HeadphoneModel& model);
    void redesignAndPublish();
    void pickUpNewDesign() noexcept;
    void runActiveBands (float* samples, int channel, int numSamples) noexcept;
    void runActiveBandsInLanes (const PresentChannels& present, int numSamples) noexcept;

    // Audio thread: channel 0's ten bands, then channel 1's; the bands' own states are the running histories.
    BiquadFilter bands[maxChannels][numBands];
    // The bands not bypassed, in order: all of them run in one sample loop (one short recursion per band would
    // leave the processor waiting on each multiply in turn).
    std::array<int, numBands> activeBands {};
    int numActiveBands = 0;

    std::atomic<bool> enabled { false };
    std::atomic<int> selectedModel { 0 };
    const std::vector<HeadphoneModel>& models;

    // Writers (selection, prepare) serialise on this; the audio thread never takes it.
    mutable std::mutex designLock;
    Design latestDesign;
    float twoPiOverFs = twoPiOver (48000.0);
    double sampleRate = 48000.0;

    // Designs handed to the audio thread whole; writers hold designLock.
    TripleBuffer<Design> designs;
};
