#include "processor/ZkPluginAudioProcessor.h"

#include "editor/ZkPluginAudioProcessorEditor.h"

namespace
{
const char* const stageActionIdentifiers[] = { "next_scene", "prev_scene", "slot_1",    "slot_2",      "slot_3",
                                               "slot_4",     "slot_5",     "slot_6",    "next_slot",   "prev_slot",
                                               "tuner",      "compressor", "overdrive", "amp_ch",      "delay",
                                               "reverb",     "chorus",     "phaser",    "dyn_control", "tap_tempo" };

const char* const stageActionDisplayNames[] = { "Next Scene", "Prev Scene", "Slot 1",    "Slot 2",      "Slot 3",
                                                "Slot 4",     "Slot 5",     "Slot 6",    "Next Slot",   "Prev Slot",
                                                "Tuner",      "Compressor", "Overdrive", "Amp Ch",      "Delay",
                                                "Reverb",     "Chorus",     "Phaser",    "Dyn Control", "Tap Tempo" };

const juce::String productName { "TORVA" };
} // namespace

ZkPluginAudioProcessor::ZkPluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "STATE", createParameterLayout())
    , globalParameterIds (ParamId::globals, (int) std::size (ParamId::globals))
    , hostBypass (
          std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass_apweytos", 1 }, "Bypass", false))
    , stageActionIds (stageActionIdentifiers, (int) std::size (stageActionIdentifiers))
    , stageActionNames (stageActionDisplayNames, (int) std::size (stageActionDisplayNames))
{
    analysisMix.assign ((size_t) stageCapacity (currentBlockSize), 0.0f);

    dataFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (productName);
    irFolder = dataFolder.getChildFile ("IRs");
    presetFolder = dataFolder.getChildFile ("Presets");
    stageModeFile = presetFolder.getChildFile ("StageMode.json");
    logFolder = dataFolder.getChildFile ("Logs");

    installFactoryData();
    loadStageModeJson();

    parameters.state = juce::ValueTree (juce::Identifier (stateTreeType));

    bindParameterPointers();
    parameters.addParameterListener (ParamId::inputGaindB, this);
    parameters.addParameterListener (ParamId::outputGaindB, this);
    dynamicControl.setParameterTree (&parameters);

    cabinet.setDefaultImpulseResponse (irFolder.getChildFile ("CHP_AmericanClassic.wav"));
    loadPreset (getDefaultPresetFile(), true, true);

    stageMidiPoller.startTimer (5);

    juce::Logger::setCurrentLogger (this);
    juce::Logger::writeToLog ("Starting " + productName);
}

ZkPluginAudioProcessor::~ZkPluginAudioProcessor()
{
    juce::Logger::setCurrentLogger (nullptr);
    stageMidiPoller.stopTimer();
    cancelPendingUpdate();
    disconnect();
}

//==============================================================================
void ZkPluginAudioProcessor::setCurrentProgram (int program)
{
    // Anything outside the programs is ignored before it is used as an index, so no host value can overflow it.
    // A change runs its stage action on the message thread once the host has processed a block after it
    // (handleAsyncUpdate); program 0 runs none.
    if (program >= 0 && program < getNumPrograms())
        hostPrograms.choose (program);
}

const juce::String ZkPluginAudioProcessor::getProgramName (int program)
{
    if (program == 0)
        return "Default";
    if (program >= 1 && program <= stageActionNames.size())
        return stageActionNames[program - 1];
    return {};
}

bool ZkPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.isEmpty() || layouts.outputBuses.isEmpty())
        return false;

    const int numIn = layouts.getMainInputChannels();
    const int numOut = layouts.getMainOutputChannels();

    // Under JUCE 7.0.5's VST3 client a mono input beside a stereo output loses the input with some hosts
    // (Ardour's mono tracks): the client does not take the host's input buffers and passes silence on.
    // Refused there, the host keeps the stereo input and delivers its mono track on channel 0.
    if (wrapperType == wrapperType_VST3 && numIn < numOut)
        return false;

    return numIn >= 1 && numIn <= 2 && numOut >= 1 && numOut <= 2 && numIn <= numOut;
}

bool ZkPluginAudioProcessor::isRunningStandalone() const noexcept
{
    if (standaloneOverride >= 0)
        return standaloneOverride == 1;
    return juce::JUCEApplicationBase::isStandaloneApp();
}

juce::AudioProcessorEditor* ZkPluginAudioProcessor::createEditor()
{
    return new ZkPluginAudioProcessorEditor (*this);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZkPluginAudioProcessor();
}
