#pragma once

#include "dsp/common/FileStamp.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class ZkPluginAudioProcessor;

// Tells whether the live sound differs from the active preset file: a parameter the preset sets differs by more
// than 0.01 from the value loading it would give, or the impulse response differs from the one it names.
// Parameters are matched by identifier; those the preset does not name, the five global parameters and those
// dynamic control is moving while the player plays never count (its switches and row values do). A preset that
// cannot be read (no regular file, larger than a preset can be, not a state block, another root) counts as
// unchanged.
//
// Asked once a second, it reads the preset file only when the file is new to it or changed on disk (another
// instance may save it), and keeps what it read meanwhile. Message thread.
class PresetModifiedCheck
{
public:
    explicit PresetModifiedCheck (ZkPluginAudioProcessor& processor);

    bool differsFromActivePreset();

private:
    // The value loading the preset leaves in one parameter.
    struct StoredValue
    {
        juce::String id;
        std::atomic<float>* live = nullptr;
        float value = 0.0f;
    };

    void readPreset (const juce::File& file, const FileStamp& stamp);
    bool impulseResponseDiffers() const;

    ZkPluginAudioProcessor& processor;
    FileStamp presetStamp;
    bool presetReadable = false;
    std::vector<StoredValue> storedValues;
    juce::String storedImpulseResponseId;
};
