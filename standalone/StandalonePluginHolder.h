#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <memory>
#include <vector>

namespace juce
{
// What a plug-in host is to the plug-ins, for the standalone program: owns the one processor, the audio device
// manager and the player that runs the processor from the device, restores the device set-up and the processor
// state from the settings file and saves them again, and keeps the audio input muted against feedback loops
// until the user releases it.
//
// Threads: the device thread runs the three audio callbacks (through the CallbackMaxSizeEnforcer); the only
// field it reads that another thread writes is the atomic muteInput. Everything else runs on the message thread.
class StandalonePluginHolder : public AudioIODeviceCallback, private Timer, private Value::Listener
{
public:
    struct PluginInOuts
    {
        short numIns, numOuts;
    };

    // Splits device blocks into pieces no longer than the buffer size the device announced at start, so the
    // processor and the silent input buffer are never asked for more samples than they were prepared for.
    // Only as many channels as both the device start and the current call report are passed on.
    class CallbackMaxSizeEnforcer : public AudioIODeviceCallback
    {
    public:
        explicit CallbackMaxSizeEnforcer (AudioIODeviceCallback& callbackToWrap)
            : inner (callbackToWrap)
        {
        }

        void audioDeviceAboutToStart (AudioIODevice* device) override;
        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                               int numOutputs, int numSamples,
                                               const AudioIODeviceCallbackContext& context) override;
        void audioDeviceStopped() override;

    private:
        AudioIODeviceCallback& inner;
        int maximumSize = 1;
        std::vector<const float*> storedInputChannels;
        std::vector<float*> storedOutputChannels;
    };

    // The content of the "Audio/MIDI Settings" dialog: JUCE's device selector and the feedback-mute toggle.
    class SettingsComponent : public Component
    {
    public:
        SettingsComponent (StandalonePluginHolder& pluginHolder, AudioDeviceManager& deviceManagerToUse,
                           int maxAudioInputChannels, int maxAudioOutputChannels);

        void paint (Graphics& g) override;
        void resized() override;
        void childBoundsChanged (Component* childComp) override;
        void setToRecommendedSize();

    private:
        StandalonePluginHolder& owner;
        AudioDeviceSelectorComponent deviceSelector;
        Label shouldMuteLabel;
        ToggleButton shouldMuteButton;
        bool isResizing = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
    };

    StandalonePluginHolder (PropertySet* settingsToUse, bool takeOwnershipOfSettings = true,
                            const String& preferredDefaultDeviceName = String(),
                            const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                            const Array<PluginInOuts>& channels = Array<PluginInOuts>(),
                            bool shouldAutoOpenMidiDevices = false);
    ~StandalonePluginHolder() override;

    virtual void createPlugin();
    virtual void deletePlugin();

    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    static String getFilePatterns (const String& fileSuffix);

    Value& getMuteInputValue() { return shouldMuteInput; }
    bool getProcessorHasPotentialFeedbackLoop() const { return processorHasPotentialFeedbackLoop; }

    File getLastFile() const;
    void setLastFile (const FileChooser& fc);

    void startPlaying();
    void stopPlaying();

    void savePluginState();
    void reloadPluginState();
    void saveAudioDeviceState();

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (AudioIODevice* device) override;
    void audioDeviceStopped() override;

    //==============================================================================
    OptionalScopedPointer<PropertySet> settings;
    std::unique_ptr<AudioProcessor> processor;
    AudioDeviceManager deviceManager;
    AudioProcessorPlayer player;
    Array<PluginInOuts> channelConfiguration;

    // True when the processor takes audio in and gives audio out, so a microphone near the speakers can howl.
    bool processorHasPotentialFeedbackLoop = true;
    std::atomic<bool> muteInput { true };
    Value shouldMuteInput;
    AudioBuffer<float> emptyBuffer;
    bool autoOpenMidiDevices;

    std::unique_ptr<AudioDeviceManager::AudioDeviceSetup> options;
    Array<MidiDeviceInfo> lastMidiDevices;

    // The open save or load chooser of the main window's Options menu.
    std::unique_ptr<FileChooser> stateFileChooser;

    // The holder that exists now, or null (always null in the plug-ins and in tests that make none).
    static StandalonePluginHolder* currentInstance;

private:
    void init (bool enableAudioInput, const String& preferredDefaultDeviceName);
    void timerCallback() override;
    void valueChanged (Value& value) override;

    CallbackMaxSizeEnforcer maxSizeEnforcer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandalonePluginHolder)
};
} // namespace juce
