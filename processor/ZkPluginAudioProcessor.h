#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_osc/juce_osc.h>

#include "dsp/amp/ZkAmp.h"
#include "dsp/cabinet/CabinetConvolver.h"
#include "dsp/dynamiccontrol/ZkDynamicControl_I.h"
#include "dsp/dynamics/ZkComp_I.h"
#include "dsp/dynamics/ZkNoiseGate_I.h"
#include "dsp/dynamics/ZkOverdrive_I.h"
#include "dsp/dynamics/ZkPrePostEQ_I.h"
#include "dsp/echo/ZkDelay_I.h"
#include "dsp/echo/ZkReverb_I.h"
#include "dsp/headphones/HeadphoneEq.h"
#include "dsp/modulation/ZkChorus_I.h"
#include "dsp/modulation/ZkPhaser_I.h"
#include "dsp/tuner/ZkTuner.h"
#include "processor/LevelMeter.h"
#include "processor/StageMidiMap.h"
#include "processor/StageMidiQueue.h"

#include <atomic>
#include <memory>
#include <vector>

// The one audio processor of the program: parameters, the signal chain, presets, state and stage mode.
class ZkPluginAudioProcessor : public juce::AudioProcessor,
                               public juce::AudioProcessorValueTreeState::Listener,
                               public juce::OSCReceiver,
                               public juce::OSCReceiver::ListenerWithOSCAddress<juce::OSCReceiver::MessageLoopCallback>,
                               public juce::AsyncUpdater,
                               public juce::Logger
{
public:
    // Told when the current stage-mode scene or slot changes (message thread).
    class StageModeListener
    {
    public:
        virtual ~StageModeListener() = default;
        virtual void stageModeChanged() = 0;
    };

    ZkPluginAudioProcessor();
    ~ZkPluginAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "TORVA"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 21; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int program) override;
    const juce::String getProgramName (int program) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void oscMessageReceived (const juce::OSCMessage& message) override;
    void handleAsyncUpdate() override;
    void logMessage (const juce::String&) override {}

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void bindParameterPointers();

    void resetDsp();
    void resetEffectState();

    // Presets
    juce::File getDefaultPresetFile() const;
    void loadPreset (const juce::File& file, bool applyNow, bool clearStageSlot);
    void applyActivePreset();
    bool savePreset (const juce::File& file);

    // Data folders
    void installFactoryData();

    // Stage mode
    void loadStageModeJson();
    void saveStageModeJson();
    void performStageAction (int action);
    void nextScene();
    void previousScene();
    // Slot 0 to 5 selects the slot and loads its preset; -1 switches the current slot off.
    void loadSceneSlot (int slot);
    // Edits of the current scene (message thread). Each saves StageMode.json only when the stored text
    // changes; a scene the file lost is recreated with its default names first.
    void assignSlotPreset (const juce::String& presetName, int slot);
    void renameScene (const juce::String& name);
    void renameSlot (int slot, const juce::String& name);
    // Tells every StageModeListener on the message thread (at once when called there).
    void notifyStageModeListeners();
    void setParameterById (const juce::String& parameterId, float normalisedValue);
    void addStageModeListener (StageModeListener* listener);
    void removeStageModeListener (StageModeListener* listener);

    // Lets tests run the standalone-only stages (headphone correction, limiter) inside a plain processor.
    void setStandaloneOverrideForTesting (bool isStandalone) { standaloneOverride = isStandalone ? 1 : 0; }
    bool isRunningStandalone() const noexcept;

    //==============================================================================
    std::atomic<int> windowWidth { 910 };
    std::atomic<int> windowHeight { 700 };
    std::atomic<float>* inputGainDbParam = nullptr;
    std::atomic<float> inputGain { 1.0f };
    std::atomic<float>* outputGainDbParam = nullptr;
    std::atomic<float> outputGain { 1.0f };
    std::atomic<int> inputMode { 0 };
    std::atomic<int> currentPage { 1 };
    std::atomic<int> hostBpm { 80 };

    juce::AudioProcessorValueTreeState parameters;

    ZkTuner tuner;
    ZkDynamicControl_I dynamicControl;
    ZkPrePostEQ_I prePostEq;
    ZkNoiseGate_I noiseGate;
    ZkComp_I compressor;
    ZkOverdrive_I overdrive;
    ZkChorus_I chorus;
    ZkPhaser_I phaser;
    ZkAmp amp;
    CabinetConvolver cabinet;
    HeadphoneEq headphoneEq;
    ZkDelay_I delay;
    ZkReverb_I reverb;
    LevelMeterBank meters;

    double currentSampleRate = 48000.0;
    int currentBlockSize = 1;
    std::atomic<bool> isLoadingPreset { false };

    juce::File dataFolder;
    juce::File irFolder;
    juce::File presetFolder;
    juce::File stageModeFile;
    juce::File logFolder;

    juce::var stageModeData;
    std::atomic<int> currentScene { 0 };
    std::atomic<int> currentSlot { -1 };
    juce::StringArray stageOscAddresses;
    juce::StringArray stageOscMessages;
    StageMidiMap stageMidiMap;
    juce::StringArray stageActionIds;
    juce::StringArray stageActionNames;
    juce::ListenerList<StageModeListener> stageModeListeners;
    StageMidiQueue stageMidiQueue;
    std::atomic<bool> isHandlingStageMidi { false };
    int midiLearnIndex = -1;
    juce::String activePreset;
    OutputLimiter limiter;
    std::atomic<bool> wasPlaying { false };
    juce::AudioPlayHead::PositionInfo lastPositionInfo;
    juce::StringArray globalParameterIds;

    // --- plug-in state, presets, data folders: members added here ---
    // The active preset's full path; safe on any thread but the audio thread (a host may restore state on
    // its own thread while the editor reads it). Writers hold activePresetLock too.
    juce::String getActivePresetPath() const;
    mutable juce::SpinLock activePresetLock;

    // Each load ends the loading state 200 ms later, whichever load is still waiting (the first deadline to
    // pass clears it). Loads may come from a host's thread; the deadlines go with the processor.
    struct LoadingStateTimer : juce::Timer
    {
        explicit LoadingStateTimer (ZkPluginAudioProcessor& p) : processor (p) {}
        void scheduleEnd();
        void timerCallback() override;

        ZkPluginAudioProcessor& processor;
        juce::CriticalSection lock;
        juce::Array<double> deadlines;
    };
    LoadingStateTimer loadingStateTimer { *this };

    // --- stage mode: members added here ---
    // Milliseconds for tap tempo: the high-resolution counter unless a test sets its own clock.
    std::function<double()> tapTempoClock;

    // The socket the OSC receiver listens on. It is bound without port reuse, so a second instance
    // cannot share port 9093 and silently take the first one's messages.
    std::unique_ptr<juce::DatagramSocket> oscSocket;
    static constexpr int stageOscPort = 9093;
    bool isOscConnected() const noexcept { return oscSocket != nullptr; }

private:
    void processPiece (float* const* channels, int numChannels, int numSamples, bool standalone);
    void resetChain (bool resetModels);
    void setUpStages (double sampleRate, int newBlockSize);

    // Hands queued stage-mode MIDI to handleAsyncUpdate on the message thread. Polling keeps the audio thread
    // free of the message-queue lock that posting an asynchronous update would take.
    struct StageMidiPoller : juce::Timer
    {
        explicit StageMidiPoller (ZkPluginAudioProcessor& p) : processor (p) {}
        void timerCallback() override
        {
            if (processor.stageMidiQueue.getNumReady() > 0)
                processor.handleAsyncUpdate();
        }
        ZkPluginAudioProcessor& processor;
    };
    StageMidiPoller stageMidiPoller { *this };

    // Mono analysis copy for dynamic control, sized by set-up.
    std::vector<float> analysisMix;
    // A whole-chain reset asked for by another thread, carried out at the start of the next block.
    std::atomic<bool> resetRequested { false };
    int standaloneOverride = -1;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZkPluginAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZkPluginAudioProcessor)
};
