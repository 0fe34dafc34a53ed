#pragma once

// Shared by the cabinet, state, preset, factory-data and mutation tests: parameter access on a real
// processor, small WAV files, and reading a state block back as XML.
#include "processor/ZkPluginAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <csignal>
#include <vector>
#include <sys/resource.h>

namespace torva::test
{
inline void setParameter (ZkPluginAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float parameterValue (const ZkPluginAudioProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

inline std::vector<juce::String> parameterIds (ZkPluginAudioProcessor& processor)
{
    std::vector<juce::String> ids;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ids.push_back (ranged->getParameterID());
    return ids;
}

// A mono 24-bit WAV file holding exactly these samples.
inline void writeWav (const juce::File& file, const std::vector<float>& samples, double sampleRate = 48000.0)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 1, 24, {}, 0));
    const float* channels[] = { samples.data() };
    writer->writeFromFloatArrays (channels, 1, (int) samples.size());
}

inline std::vector<float> unitImpulse (int length, float height = 0.5f)
{
    std::vector<float> samples ((size_t) length, 0.0f);
    samples[0] = height;
    return samples;
}

inline juce::MemoryBlock stateOf (ZkPluginAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restore (ZkPluginAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

inline std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

inline juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// A limit no preset or stage-mode file fits in, while a few log lines captured to a file still do.
inline constexpr rlim_t fullDiskBytes = 2048;

// Lowers the largest file this process may write, so a write fails part-way as on a full disk.
struct FileSizeLimit
{
    explicit FileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit lowered = previous;
        lowered.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace torva::test
