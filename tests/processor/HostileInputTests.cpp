// What a careless host or a damaged data folder does to a real processor: parameter values that are not
// numbers, program indices of any size, channel buffers that share memory, named pipes where files belong,
// and the same sound at every sample rate.
#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "../support/StateBlockText.h"
#include "../support/TestHelpers.h"

#include <climits>
#include <cmath>
#include <memory>
#include <sys/stat.h>

namespace
{
using namespace torva::test;

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// RMS in dB of the last quarter of a second of a 220 Hz sine at -18 dBFS played through the processor for a
// second at this rate: the amplifier's conditioning ramp, the gate and the cabinet have settled by then.
double settledLevelDb (ZkPluginAudioProcessor& processor, double rate)
{
    constexpr int blockSize = 512;
    processor.prepareToPlay (rate, blockSize);
    processor.resetDsp();

    const int total = (int) rate;
    const int measured = total / 4;
    juce::AudioBuffer<float> block (2, blockSize);
    double sum = 0.0;
    for (int start = 0; start < total; start += blockSize)
    {
        fillSine (block, 220.0, rate, 0.125f, start);
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        for (int i = 0; i < blockSize; ++i)
            if (start + i >= total - measured)
                sum += (double) block.getSample (0, i) * (double) block.getSample (0, i);
    }
    return 10.0 * std::log10 (sum / measured + 1.0e-30);
}

std::unique_ptr<juce::XmlElement> savedState (ZkPluginAudioProcessor& processor)
{
    return xmlOf (stateOf (processor));
}

// Makes a named pipe; nobody ever writes to it, so opening it for reading would wait for ever.
bool makeFifo (const juce::File& file)
{
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0644) == 0;
}
} // namespace

//==============================================================================
TEST (HostileInput, NonFiniteParameterValuesAreClampedOrDefaultAndNeverSilenceTheChain)
{
    ZkPluginAudioProcessor processor;
    setParameter (processor, ParamId::isAmpOn, 1.0f);
    setParameter (processor, ParamId::isCabOn, 1.0f);
    setParameter (processor, ParamId::isReverbOn, 1.0f);
    processor.prepareToPlay (48000.0, 512);

    // Each of these silenced the output with a not-a-number in it.
    for (const char* id : { ParamId::outputGaindB, ParamId::inputGaindB, ParamId::gain[0], ParamId::volume[0],
                            ParamId::treble[0], ParamId::middle[0], ParamId::bass[0], ParamId::reverbLevel })
    {
        SCOPED_TRACE (id);
        auto* parameter = processor.parameters.getParameter (id);
        const auto& range = parameter->getNormalisableRange();
        const float defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        // Start from the default: the Default preset loaded at start-up may trim volume_1.
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

        // The host road: a normalised value, with and without the notification.
        parameter->setValue (notANumber);
        EXPECT_EQ (parameterValue (processor, id), defaultValue);
        parameter->setValueNotifyingHost (infinity);
        EXPECT_EQ (parameterValue (processor, id), range.end);
        parameter->setValueNotifyingHost (-infinity);
        EXPECT_EQ (parameterValue (processor, id), range.start);
        parameter->setValueNotifyingHost (notANumber);
        EXPECT_EQ (parameterValue (processor, id), defaultValue);
        EXPECT_TRUE (std::isfinite (parameter->getValue()));

        juce::AudioBuffer<float> buffer (2, 512);
        for (int block = 0; block < 20; ++block)
        {
            fillSine (buffer, 220.0, 48000.0, 0.25f, block * 512);
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
        }
        EXPECT_GT (peakOf (buffer, 0), 1.0e-3f);
        EXPECT_GT (peakOf (buffer, 1), 1.0e-3f);
    }

    // The linear gains the audio road uses follow the parameters and stay finite.
    EXPECT_TRUE (std::isfinite (processor.inputGain.load()));
    EXPECT_TRUE (std::isfinite (processor.outputGain.load()));

    const auto state = savedState (processor);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (nonFiniteParameterValues (*state).joinIntoString (", "), juce::String());
}

TEST (HostileInput, ProgramIndicesOfAnySizeAreIgnoredOutsideTheStageActions)
{
    ZkPluginAudioProcessor processor;
    const auto before = stateOf (processor);
    for (const int program : { INT_MIN, INT_MIN + 1, -1, 21, 1000000, INT_MAX })
    {
        processor.setCurrentProgram (program);
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_TRUE (processor.getProgramName (program).isEmpty());
    }
    runPendingMessages();
    EXPECT_EQ (stateOf (processor), before);
}

// A host (or its plug-in client, given a block longer than it announced) may hand one memory block as both
// channels: the chain must treat it as the one channel it is, never copy a range onto itself or apply a gain
// twice.
TEST (HostileInput, ChannelsSharingMemoryAreProcessedOnceLikeOneChannel)
{
    ZkPluginAudioProcessor aliased, mono;
    for (auto* processor : { &aliased, &mono })
    {
        setParameter (*processor, ParamId::inputGaindB, 6.0f);
        setParameter (*processor, ParamId::outputGaindB, -3.0f);
        setParameter (*processor, ParamId::isAmpOn, 1.0f);
        setParameter (*processor, ParamId::isCabOn, 1.0f);
        processor->prepareToPlay (48000.0, 512);
    }

    for (int block = 0; block < 8; ++block)
    {
        const int length = 513; // one more than announced
        std::vector<float> shared ((size_t) length), single ((size_t) length);
        for (int i = 0; i < length; ++i)
            shared[(size_t) i] = single[(size_t) i] = 0.25f * std::sin (0.03f * (float) (block * length + i));

        float* twice[] = { shared.data(), shared.data() };
        juce::AudioBuffer<float> aliasedBuffer (twice, 2, length);
        float* once[] = { single.data() };
        juce::AudioBuffer<float> monoBuffer (once, 1, length);
        juce::MidiBuffer midi;
        aliased.processBlock (aliasedBuffer, midi);
        mono.processBlock (monoBuffer, midi);

        for (int i = 0; i < length; ++i)
            ASSERT_FLOAT_EQ (shared[(size_t) i], single[(size_t) i]) << "block " << block << " sample " << i;
    }
}

//==============================================================================
// Named pipes where the program expects its own files: the default impulse response, the default preset and
// the stage-mode file, each met while the processor is constructed.
TEST (HostileInput, NamedPipesInTheDataFoldersNeverBlockConstruction)
{
    ZkPluginAudioProcessor first; // installs the data folders
    const juce::File targets[] = { first.irFolder.getChildFile ("CHP_AmericanClassic.wav"),
                                   first.getDefaultPresetFile(), first.stageModeFile };

    for (const auto& target : targets)
    {
        SCOPED_TRACE (target.getFileName().toStdString());
        ASSERT_TRUE (makeFifo (target));
        {
            ZkPluginAudioProcessor processor; // would hang in open() on the pipe
            juce::AudioBuffer<float> buffer (2, 512);
            fillSine (buffer, 220.0, 48000.0, 0.25f);
            processor.prepareToPlay (48000.0, 512);
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            EXPECT_TRUE (std::isfinite (buffer.getSample (0, 100)));
        }
        // The next processor puts the factory file back.
        target.deleteFile();
        ZkPluginAudioProcessor restoring;
        EXPECT_TRUE (target.existsAsFile());
    }
}

TEST (HostileInput, NamedPipeAsImpulseResponseOrPresetIsRefusedWithoutBlocking)
{
    ZkPluginAudioProcessor processor;
    const auto pipe = processor.irFolder.getChildFile ("Pipe.wav");
    ASSERT_TRUE (makeFifo (pipe));

    processor.cabinet.setImpulseResponseFile (pipe);
    EXPECT_EQ (processor.cabinet.getImpulseResponseFile(), processor.cabinet.getDefaultImpulseResponseFile());

    // Named by a restored state, by its full path and by its bare name.
    for (const auto& id : { pipe.getFullPathName(), pipe.getFileName() })
    {
        auto state = savedState (processor);
        state->setAttribute ("cab_IRid", id);
        restore (processor, blockOf (*state));
        EXPECT_EQ (processor.cabinet.getImpulseResponseFile(), processor.cabinet.getDefaultImpulseResponseFile()) << id;
    }

    const auto presetPipe = processor.presetFolder.getChildFile ("User/Pipe.xml");
    ASSERT_TRUE (makeFifo (presetPipe));
    const auto activeBefore = processor.getActivePresetPath();
    processor.loadPreset (presetPipe, true, true);
    EXPECT_EQ (processor.getActivePresetPath(), activeBefore);

    pipe.deleteFile();
    presetPipe.deleteFile();
}

//==============================================================================
// The same guitar through the same preset sounds equally loud at every rate a host may run.
TEST (HostileInput, DefaultPresetIsEquallyLoudFrom44To384Kilohertz)
{
    ZkPluginAudioProcessor processor; // the Default preset is in effect
    const double reference = settledLevelDb (processor, 48000.0);
    EXPECT_GT (reference, -40.0);
    for (const double rate : { 44100.0, 88200.0, 96000.0, 192000.0, 384000.0 })
        EXPECT_NEAR (settledLevelDb (processor, rate), reference, 1.0) << rate;
}

TEST (HostileInput, FactoryPresetsAreEquallyLoudFrom44To384Kilohertz)
{
    ZkPluginAudioProcessor processor;
    const auto presets = processor.presetFolder.getChildFile ("Factory").findChildFiles (juce::File::findFiles, false,
                                                                                         "*.xml");
    ASSERT_FALSE (presets.isEmpty());
    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.getFileName().toStdString());
        processor.loadPreset (preset, true, true);
        const double reference = settledLevelDb (processor, 48000.0);
        for (const double rate : { 44100.0, 96000.0, 192000.0, 384000.0 })
            EXPECT_NEAR (settledLevelDb (processor, rate), reference, 1.0) << rate;
    }
}
