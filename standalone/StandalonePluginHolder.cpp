/*
 * Runs the standalone program's processor from the audio device and stores its set-up, mute flag,
 * processor state and last state file in the settings property set. Each device block goes through
 * maxSizeEnforcer, which splits it into pieces. The holder's own callback then swaps the input for
 * silence while muted and hands the block to the player, which drives the processor. The
 * constructor creates the processor first; init then registers the callbacks, restores the device
 * from its stored XML, reloads the processor state and attaches the player. The mute toggle is a
 * Value whose listener copies it into the atomic flag read on the device thread.
 */
#include "standalone/StandalonePluginHolder.h"

#include "processor/BoundedText.h"
#include "processor/Log.h"

namespace juce
{
// Set by each constructor and cleared by a destructor only if it still points at that holder, so
// destroying an older holder never erases a newer one.
StandalonePluginHolder* StandalonePluginHolder::currentInstance = nullptr;

namespace
{
// The audio setup is kept as single-line XML, the filter state as base64 of the processor's state,
// and the last state file as a full path.
const char* const audioSetupKey = "audioSetup";
const char* const shouldMuteInputKey = "shouldMuteInput";
const char* const filterStateKey = "filterState";
const char* const lastStateFileKey = "lastStateFile";

// A device that announces no buffer size still gets blocks of at least one sample.
int announcedBufferSize (AudioIODevice& device)
{
    // Example: a device reporting 0 or a negative size gives 1, so the enforcer's splitting loop
    // always advances.
    return jmax (1, device.getCurrentBufferSizeSamples());
}
} // namespace

//==============================================================================
void StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceAboutToStart (AudioIODevice* device)
{
    // The pointer vectors are sized here, to the active channel counts, so each piece can be
    // rebuilt on the device thread without allocating.
    maximumSize = announcedBufferSize (*device);
    storedInputChannels.resize ((size_t) device->getActiveInputChannels().countNumberOfSetBits());
    storedOutputChannels.resize ((size_t) device->getActiveOutputChannels().countNumberOfSetBits());
    inner.audioDeviceAboutToStart (device);
}

void StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceIOCallbackWithContext (
    const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples,
    const AudioIODeviceCallbackContext& context)
{
    // The device may pass fewer channels than it announced at start: never read or write past its arrays.
    const auto numIns = (size_t) jlimit (0, (int) storedInputChannels.size(), numInputs);
    const auto numOuts = (size_t) jlimit (0, (int) storedOutputChannels.size(), numOutputs);

    // Example: with maximumSize 512 and 1200 samples, the pieces are 512, 512 and 176. With zero
    // samples the inner callback is not called at all.
    for (int position = 0; position < numSamples;)
    {
        const int length = jmin (maximumSize, numSamples - position);

        // Each piece's pointers are offset by position into the device's arrays; every piece
        // receives the same context.
        for (size_t i = 0; i < numIns; ++i)
            storedInputChannels[i] = inputs[i] + position;
        for (size_t i = 0; i < numOuts; ++i)
            storedOutputChannels[i] = outputs[i] + position;

        inner.audioDeviceIOCallbackWithContext (storedInputChannels.data(), (int) numIns, storedOutputChannels.data(),
                                                (int) numOuts, length, context);
        position += length;
    }
}

void StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceStopped()
{
    inner.audioDeviceStopped();
}

//==============================================================================
StandalonePluginHolder::StandalonePluginHolder (PropertySet* settingsToUse, bool takeOwnershipOfSettings,
                                                const String& preferredDefaultDeviceName,
                                                const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                const Array<PluginInOuts>& channels, bool shouldAutoOpenMidiDevices)
    : settings (settingsToUse, takeOwnershipOfSettings)
    , channelConfiguration (channels)
    , autoOpenMidiDevices (shouldAutoOpenMidiDevices)
{
    currentInstance = this;

    // muteInput already starts true, so the input is silent from the first block whatever the
    // listener does later.
    shouldMuteInput.addListener (this);
    shouldMuteInput = true;

    // Must come before the channel count below, which asks the processor when no channel
    // configuration was given.
    createPlugin();

    // The first entry of the channel configuration takes priority over the processor's main bus.
    auto inChannels = channelConfiguration.size() > 0 ? channelConfiguration[0].numIns
                                                      : processor->getMainBusNumInputChannels();

    // Copied so the set-up stays valid after the caller's pointer does not; init hands it to
    // initialise.
    if (preferredSetupOptions != nullptr)
        options = std::make_unique<AudioDeviceManager::AudioDeviceSetup> (*preferredSetupOptions);

    // The device input is opened only when the processor takes input channels.
    init (inChannels > 0, preferredDefaultDeviceName);
}

StandalonePluginHolder::~StandalonePluginHolder()
{
    // Polling is stopped first so the MIDI timer no longer touches the device manager during
    // teardown.
    stopTimer();

    // The player is detached before the processor goes. The device state is saved while the device
    // manager still holds the open device; the processor state is not saved here.
    deletePlugin();
    saveAudioDeviceState();

    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (&maxSizeEnforcer);

    if (currentInstance == this)
        currentInstance = nullptr;
}

void StandalonePluginHolder::init (bool enableAudioInput, const String& preferredDefaultDeviceName)
{
    // The enforcer is registered instead of the holder, so every device block passes through the
    // splitting.
    deviceManager.addAudioCallback (&maxSizeEnforcer);
    deviceManager.addMidiInputDeviceCallback ({}, &player);

    std::unique_ptr<XmlElement> savedState;
    if (settings != nullptr)
    {
        // Stored text, checked like any other before it is parsed.
        const auto audioSetup = settings->getValue (audioSetupKey);
        String problem;
        // An empty stored value leaves savedState null, and so does a parse failure (which is
        // logged); initialise then opens the default device.
        if (audioSetup.isNotEmpty() && (savedState = boundedtext::parseXml (audioSetup, problem)) == nullptr)
            logToConsole (1, "The stored audio setup could not be read (%s): opening the default device",
                          problem.toRawUTF8());
        // Defaults to muted when the key is absent.
        shouldMuteInput.setValue (settings->getBoolValue (shouldMuteInputKey, true));
    }

    auto totalInChannels = getNumInputChannels();
    auto totalOutChannels = getNumOutputChannels();
    // A MIDI effect with no audio channels still gets one output, so a device opens and its
    // callbacks keep the processor running.
    if (totalInChannels == 0 && totalOutChannels == 0 && processor != nullptr && processor->isMidiEffect())
        totalOutChannels = 1;

    // The fourth argument lets initialise fall back to the default device if the saved one fails
    // to open.
    deviceManager.initialise (enableAudioInput ? totalInChannels : 0, totalOutChannels, savedState.get(), true,
                              preferredDefaultDeviceName, options.get());

    reloadPluginState();
    startPlaying();

    if (autoOpenMidiDevices)
        startTimer (500);
}

void StandalonePluginHolder::createPlugin()
{
    // Only one processor at a time: the old one releases the OSC port before the new one binds it.
    if (processor != nullptr)
        deletePlugin();

    // The wrapper type is set only around construction so the processor sees the standalone type
    // while being built, and later processors are not tagged with it.
    AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Standalone);
    processor.reset (createPluginFilter());
    AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Undefined);
    jassert (processor != nullptr);

    // Sets a starting rate and block size; the player prepares the processor again from the device
    // once it is attached.
    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (44100.0, 512);

    // Example: a configuration of {2, 2} gives true, and {0, 2} gives false.
    processorHasPotentialFeedbackLoop = getNumInputChannels() > 0 && getNumOutputChannels() > 0;
}

void StandalonePluginHolder::deletePlugin()
{
    // Detaching the player first stops the device thread calling the processor before it is
    // destroyed.
    stopPlaying();
    processor = nullptr;
}

int StandalonePluginHolder::getNumInputChannels() const
{
    if (processor == nullptr)
        return 0;
    return channelConfiguration.size() > 0 ? channelConfiguration[0].numIns : processor->getMainBusNumInputChannels();
}

int StandalonePluginHolder::getNumOutputChannels() const
{
    if (processor == nullptr)
        return 0;
    return channelConfiguration.size() > 0 ? channelConfiguration[0].numOuts : processor->getMainBusNumOutputChannels();
}

String StandalonePluginHolder::getFilePatterns (const String& fileSuffix)
{
    if (fileSuffix.isEmpty())
        return {};
    // Example: "xml" and ".xml" both give "*.xml"; an empty suffix gives an empty pattern.
    return (fileSuffix.startsWithChar ('.') ? "*" : "*.") + fileSuffix;
}

File StandalonePluginHolder::getLastFile() const
{
    File f;
    if (settings != nullptr)
        f = File (settings->getValue (lastStateFileKey));
    // No settings, a missing key or an empty stored path all give File(), which is replaced by the
    // documents directory.
    if (f == File())
        f = File::getSpecialLocation (File::userDocumentsDirectory);
    return f;
}

void StandalonePluginHolder::setLastFile (const FileChooser& fc)
{
    if (settings != nullptr)
        settings->setValue (lastStateFileKey, fc.getResult().getFullPathName());
}

void StandalonePluginHolder::startPlaying()
{
    player.setProcessor (processor.get());
}

void StandalonePluginHolder::stopPlaying()
{
    player.setProcessor (nullptr);
}

void StandalonePluginHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    MemoryBlock data;
    processor->getStateInformation (data);
    settings->setValue (filterStateKey, data.toBase64Encoding());
}

void StandalonePluginHolder::reloadPluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    MemoryBlock data;
    // Invalid base64 or zero bytes leaves the processor's current state untouched.
    if (data.fromBase64Encoding (settings->getValue (filterStateKey)) && data.getSize() > 0)
        processor->setStateInformation (data.getData(), (int) data.getSize());
}

void StandalonePluginHolder::saveAudioDeviceState()
{
    if (settings == nullptr)
        return;

    auto xml = deviceManager.createStateXml();
    // A missing XML is stored as an empty string, which init reads as nothing stored.
    settings->setValue (audioSetupKey, xml != nullptr
                                           ? xml->toString (XmlElement::TextFormat().singleLine().withoutHeader())
                                           : String());
    settings->setValue (shouldMuteInputKey, (bool) shouldMuteInput.getValue());
}

//==============================================================================
void StandalonePluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                               int numInputChannels, float* const* outputChannelData,
                                                               int numOutputChannels, int numSamples,
                                                               const AudioIODeviceCallbackContext& context)
{
    // A relaxed load is enough: the flag only picks which input pointers are passed on and
    // publishes no other data.
    if (muteInput.load (std::memory_order_relaxed))
    {
        // The enforcer keeps blocks within the size this buffer was made for; the checks only guard a caller
        // that bypasses it.
        emptyBuffer.clear();
        // Example: with a 2-channel, 512-sample silence buffer and a 4-input device, 2 silent
        // channels are passed. A 600-sample block passes no input channels at all.
        numInputChannels = jmin (numInputChannels, emptyBuffer.getNumChannels());
        if (numSamples > emptyBuffer.getNumSamples())
            numInputChannels = 0;
        inputChannelData = emptyBuffer.getArrayOfReadPointers();
    }

    player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData, numOutputChannels,
                                             numSamples, context);
}

void StandalonePluginHolder::audioDeviceAboutToStart (AudioIODevice* device)
{
    // The silence buffer is allocated here, outside the callback, for the active inputs and the
    // announced block size.
    emptyBuffer.setSize (device->getActiveInputChannels().countNumberOfSetBits(), announcedBufferSize (*device));
    emptyBuffer.clear();

    player.audioDeviceAboutToStart (device);
    // The default MIDI output is attached after the player has been prepared for the device.
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
}

void StandalonePluginHolder::audioDeviceStopped()
{
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
    emptyBuffer.setSize (0, 0);
}

//==============================================================================
void StandalonePluginHolder::timerCallback()
{
    // Inputs that disappeared are disabled and new ones enabled. lastMidiDevices starts empty, so
    // the first change enables every input present.
    const auto newMidiDevices = MidiInput::getAvailableDevices();
    if (newMidiDevices == lastMidiDevices)
        return;

    for (auto& oldDevice : lastMidiDevices)
        if (! newMidiDevices.contains (oldDevice))
            deviceManager.setMidiInputDeviceEnabled (oldDevice.identifier, false);

    for (auto& newDevice : newMidiDevices)
        if (! lastMidiDevices.contains (newDevice))
            deviceManager.setMidiInputDeviceEnabled (newDevice.identifier, true);

    lastMidiDevices = newMidiDevices;
}

void StandalonePluginHolder::valueChanged (Value& value)
{
    // Runs on the message thread whenever the Value changes, and copies it into the atomic read by
    // the device thread.
    muteInput.store ((bool) value.getValue());
}

//==============================================================================
StandalonePluginHolder::SettingsComponent::SettingsComponent (StandalonePluginHolder& pluginHolder,
                                                              AudioDeviceManager& deviceManagerToUse,
                                                              int maxAudioInputChannels, int maxAudioOutputChannels)
    : owner (pluginHolder)
    , deviceSelector (deviceManagerToUse, 0, maxAudioInputChannels, 0, maxAudioOutputChannels, true,
                      pluginHolder.processor != nullptr && pluginHolder.processor->producesMidi(), true, false)
    , shouldMuteLabel ("Feedback Loop:", "Feedback Loop:")
    , shouldMuteButton ("Mute audio input")
{
    setOpaque (true);

    shouldMuteButton.setClickingTogglesState (true);
    // The toggle shares the holder's Value, so clicking it changes the mute directly, and
    // saveAudioDeviceState stores the result.
    shouldMuteButton.getToggleStateValue().referTo (owner.shouldMuteInput);

    addAndMakeVisible (deviceSelector);

    // The mute toggle and its label appear only when the processor can feed back.
    if (owner.getProcessorHasPotentialFeedbackLoop())
    {
        addAndMakeVisible (shouldMuteButton);
        addAndMakeVisible (shouldMuteLabel);
        shouldMuteLabel.attachToComponent (&shouldMuteButton, true);
    }
}

void StandalonePluginHolder::SettingsComponent::paint (Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (ResizableWindow::backgroundColourId));
}

void StandalonePluginHolder::SettingsComponent::resized()
{
    // While the layout runs, moving deviceSelector triggers childBoundsChanged; the flag stops
    // that from resizing this component again.
    const ScopedValueSetter<bool> resizing (isResizing, true);

    auto r = getLocalBounds();

    if (owner.getProcessorHasPotentialFeedbackLoop())
    {
        const auto itemHeight = deviceSelector.getItemHeight();
        const auto extra = itemHeight / 2;

        // Example: at a width of 400 with 24-pixel items, the toggle sits at x 140, y 12, is 240
        // by 24, and the selector starts 36 pixels down.
        shouldMuteButton.setBounds (
            Rectangle<int> ((int) (0.35 * getWidth()), extra, (int) (0.60 * getWidth()), itemHeight));
        r.removeFromTop (itemHeight + extra);
    }

    deviceSelector.setBounds (r);
}

void StandalonePluginHolder::SettingsComponent::childBoundsChanged (Component* childComp)
{
    if (! isResizing && childComp == &deviceSelector)
        setToRecommendedSize();
}

void StandalonePluginHolder::SettingsComponent::setToRecommendedSize()
{
    const auto itemHeight = deviceSelector.getItemHeight();
    // The same extra height that resized reserves, so the selector keeps exactly its own height;
    // 24-pixel items give 36.
    const auto extraHeight = owner.getProcessorHasPotentialFeedbackLoop() ? itemHeight + itemHeight / 2 : 0;
    setSize (getWidth(), deviceSelector.getHeight() + extraHeight);
}
} // namespace juce
