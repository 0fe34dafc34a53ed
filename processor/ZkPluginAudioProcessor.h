#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_osc/juce_osc.h>

#include "dsp/amp/ZkAmp.h"
#include "dsp/common/AudioHandOff.h"
#include "dsp/common/GainSmoother.h"
#include "dsp/common/StageSwitch.h"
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
#include "processor/HostProgramRequests.h"
#include "processor/LevelMeter.h"
#include "processor/PresetChangeFade.h"
#include "processor/StageActionRequests.h"
#include "processor/StageMidiMap.h"
#include "processor/StageMidiQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The one audio processor of the program: parameters, the signal chain, presets, state and stage mode.
class ZkPluginAudioProcessor : public juce::AudioProcessor,
                               public juce::AudioProcessorValueTreeState::Listener,
                               public juce::OSCReceiver,
                               public juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>,
                               public juce::AsyncUpdater,
                               public juce::Logger
{
public:
    // Told when the current stage-mode scene or slot changes, and when a slot was chosen whose preset could
    // not be loaded (message thread).
    class StageModeListener
    {
    public:
        virtual ~StageModeListener() = default;
        virtual void stageModeChanged() = 0;
        // The slot of that scene was chosen but its named preset is missing or not a preset: the current scene,
        // slot and sound stayed as they were.
        virtual void stageSlotNotLoaded (int scene, int slot, const juce::String& presetName)
        {
            juce::ignoreUnused (scene, slot, presetName);
        }
    };

    ZkPluginAudioProcessor();
    ~ZkPluginAudioProcessor() override;

    //==============================================================================
    // The host interface. processBlock runs on the audio thread; the rest on the message thread or, in
    // plug-ins, on a host's own thread.
    const juce::String getName() const override { return "TORVA"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    // The host stops calling processBlock until the next prepareToPlay.
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    // Bypassed, the input passes as the chain would take it in: folded by the input mode, a mono input on both
    // outputs. No stage, meter or stage-mode MIDI.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 21; }
    // The program last chosen or restored: JUCE's VST3 client hands the host's program to setCurrentProgram
    // only when it differs, so echoes of the host's program parameter never run an action.
    int getCurrentProgram() override { return hostPrograms.current(); }
    void setCurrentProgram (int program) override;
    const juce::String getProgramName (int program) override;
    void changeProgramName (int, const juce::String&) override {}

    // The host's bypass, which the host sees after the 85 parameters.
    juce::AudioProcessorParameter* getBypassParameter() const override { return hostBypass.get(); }

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    // The OSC receiver's thread, once per message: only the address is matched here; the action runs on the
    // message thread (handleAsyncUpdate). Bundles are ignored.
    void oscMessageReceived (const juce::OSCMessage& message) override;
    // Message thread: runs the stage actions that MIDI, OSC and host programs asked for.
    void handleAsyncUpdate() override;
    void logMessage (const juce::String&) override {}

    //==============================================================================
    // What the editor and the standalone shell may use, by subject. Each member says which threads may touch
    // it and who writes it. "Message" is JUCE's message thread, "audio" the thread running processBlock,
    // "any" includes a host's own threads.

    // --- Parameters ------------------------------------------------------------------------------------
    // The 85 host parameters. Editor controls attach to it on the message thread; hosts set values from any
    // thread; state restores and preset loads replace its state (message or host thread).
    juce::AudioProcessorValueTreeState parameters;
    // The type of the tree's state, which states and presets carry as their root tag. Threads other than the
    // one replacing the state compare with this, never with the state itself.
    static constexpr const char* stateTreeType = "TORVA_STATE";
    // Parameters a preset load leaves as they are. Constant after construction.
    juce::StringArray globalParameterIds;
    // The host's bypass: not a sound setting, so it stays out of the parameter tree, presets and the 85
    // parameters. Offering our own keeps JUCE's VST3 client from adding one, and with it from parsing the
    // private section it appends to host states (a hostile one could nest deep enough to overflow the
    // stack). Its ID hashes to the VST3 id of the bypass that client added before ('byps'), so hosts find
    // their automation and saved values in the same place. Set from any thread, read by audio; a state
    // carries it as the root attribute "bypass" while it is on.
    const std::unique_ptr<juce::AudioParameterBool> hostBypass;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    // Hands every stage its raw parameter values and registers its listeners: once, by the constructor, before
    // any audio runs. The values stay where they are when a restore or preset load replaces the state.
    void bindParameterPointers();
    // Sets a parameter as a host would (notifying the host). Message thread.
    void setParameterById (const juce::String& parameterId, float normalisedValue);

    // --- Stages of the chain, in chain order ---------------------------------------------------------------
    // The audio thread runs them. Other threads only call what each stage marks as safe for them (setters that
    // hand a value to the next block, level and pitch readers, file choices).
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
    // Input and output levels: written by the audio thread, read by the editor's meters.
    LevelMeterBank meters;
    // Output limiter of the standalone program. Audio thread only.
    OutputLimiter limiter;

    // --- Levels, input mode and host tempo -------------------------------------------------------------
    // Linear gains from inputGaindB and outputGaindB: written by parameterChanged (any thread), read by audio.
    std::atomic<float> inputGain { 1.0f };
    std::atomic<float> outputGain { 1.0f };
    // 0 mono, 1 mix, 2 stereo: written by the editor's top bar and state restores, read by audio.
    std::atomic<int> inputMode { 0 };
    // The host's last reported tempo (plug-ins only): written by audio. The delay gets it in the same step
    // and reports the tempo it uses itself (ZkDelay_I::tempoInUse).
    std::atomic<double> hostBpm { 80.0 };
    // The host transport of the previous block: audio thread; tests read it.
    std::atomic<bool> wasPlaying { false };

    // --- Audio set-up ----------------------------------------------------------------------------------
    // Rate and block size of the last set-up: written by prepareToPlay, read on the message thread when the
    // audio is stopped (settings pop-up, tests).
    double currentSampleRate = 48000.0;
    int currentBlockSize = 1;

    // Any thread: the next block clears the whole chain's state, neural models included.
    void resetDsp();
    // Audio thread (and tests while no audio runs): clears chorus, phaser, delay and reverb.
    void resetEffectState();

    // Lets tests run the standalone-only stages (headphone correction, limiter) inside a plain processor.
    void setStandaloneOverrideForTesting (bool isStandalone) { standaloneOverride = isStandalone ? 1 : 0; }
    bool isRunningStandalone() const noexcept;

    // --- Editor window and page ------------------------------------------------------------------------
    // Editor size: restored by the editor when it opens, written back when it closes (message thread) and by
    // state restores (message or host thread).
    std::atomic<int> windowWidth { 910 };
    std::atomic<int> windowHeight { 700 };
    // The page shown (0 tuner, 1 home, 2 modulation, 3 echo): message thread (editor, tuner stage action).
    std::atomic<int> currentPage { 1 };

    // --- Presets and state -----------------------------------------------------------------------------
    juce::File getDefaultPresetFile() const;
    // Makes file the active preset and, with applyNow, applies it; false, with one log line, for a file that
    // cannot be read as a preset, which changes nothing. Message thread or a host's thread.
    bool loadPreset (const juce::File& file, bool applyNow, bool clearStageSlot);
    void applyActivePreset();
    // The preset a file (or its bytes) holds, read as a load reads it; null for anything that is not a preset
    // of this program. Any thread but the audio thread.
    std::unique_ptr<juce::XmlElement> parsePreset (const juce::MemoryBlock& bytes) const;
    std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file) const;
    // Writes the current parameters as a preset; false, with one log line, when nothing was written (the
    // previous file then stays as it was). Message thread.
    bool savePreset (const juce::File& file);
    // The active preset's full path; any thread but the audio thread (a host may restore state on its own
    // thread while the editor reads it).
    juce::String getActivePresetPath() const;
    // True while a preset or state is being applied and for 200 ms after a preset load: written by loads and
    // restores, read by the editor (which leaves parameters alone meanwhile).
    std::atomic<bool> isLoadingPreset { false };

    // --- Data folders ----------------------------------------------------------------------------------
    // Set by the constructor and constant afterwards; any thread but audio may read them.
    juce::File dataFolder;
    juce::File irFolder;
    juce::File presetFolder;
    juce::File stageModeFile;
    juce::File logFolder;

    // Writes the factory presets, impulse responses and default files that are missing or outdated.
    void installFactoryData();

    // --- Stage mode (message thread unless marked) ----------------------------------------------------------
    void loadStageModeJson();
    // Writes the data in memory to the stage-mode file; false, with one log line, when it could not.
    bool saveStageModeJson();
    // One change the user asked for, made to the stage-mode file as it is on disk now: another instance on the
    // same data folder may have saved its own changes since, and they are kept. `edit` changes the data it is
    // given and says whether it changed anything; the file is written only then. Afterwards the data in
    // memory (and the MIDI bindings read from it) is what the file holds. False, with one log line, when the
    // file could not be read or written: the change is then dropped from memory as well.
    bool editStageModeFile (const std::function<bool (juce::var& data)>& edit);
    void performStageAction (int action);
    void nextScene();
    void previousScene();
    // Slot 0 to 5 of the current scene loads its preset and becomes the current slot; a slot without a preset
    // becomes current and leaves the sound. A slot whose preset is missing or is not a preset changes nothing:
    // the listeners hear stageSlotNotLoaded, and the result is false. -1 switches the current slot off.
    bool loadSceneSlot (int slot);
    // Edits of the current scene, made through editStageModeFile: the file is written only when the stored
    // text changes; a scene the file lost is recreated with its default names first. False when the edit
    // could not be saved (and so was not kept).
    bool assignSlotPreset (const juce::String& presetName, int slot);
    bool renameScene (const juce::String& name);
    bool renameSlot (int slot, const juce::String& name);
    void addStageModeListener (StageModeListener* listener);
    void removeStageModeListener (StageModeListener* listener);
    // Tells every listener on the message thread; from any other thread the call is carried over there.
    void notifyStageModeListeners();
    void notifyStageSlotNotLoaded (int scene, int slot, const juce::String& presetName);

    // The parsed stage-mode file, and the OSC and MIDI bindings per stage action taken from it.
    juce::var stageModeData;
    juce::StringArray stageOscAddresses;
    juce::StringArray stageOscMessages;
    StageMidiMap stageMidiMap;
    // Identifiers and display names of the 20 stage actions, in action order. Constant after construction.
    juce::StringArray stageActionIds;
    juce::StringArray stageActionNames;
    // Scene 0 to 63 and slot 0 to 5 (-1 none): written by stage actions and preset loads (a load from a
    // host's thread clears the slot), read by the stage-mode screen.
    std::atomic<int> currentScene { 0 };
    std::atomic<int> currentSlot { -1 };
    // The stage action waiting for a MIDI message to learn, -1 none: written by the bindings table.
    int midiLearnIndex = -1;
    // The stage action whose learned MIDI message could not be saved (and so was not kept), -1 none: set by
    // MIDI learn, cleared by the next learn or click on the bindings table, which says so in that row.
    int unsavedLearnAction = -1;
    // Told of scene and slot changes; register through add/removeStageModeListener.
    juce::ListenerList<StageModeListener> stageModeListeners;
    // MIDI handed from the audio thread (writer) to the message thread (reader).
    StageMidiQueue stageMidiQueue;
    // Milliseconds for tap tempo and for the end of the loading state: the high-resolution counter unless a
    // test sets its own clock (before any load it wants to time).
    std::function<double()> millisecondClock;
    double millisecondsNow() const
    {
        return millisecondClock ? millisecondClock() : juce::Time::getMillisecondCounterHiRes();
    }
    // Whether the OSC receiver holds UDP port 9093.
    bool isOscConnected() const noexcept { return oscSocket != nullptr; }
    static constexpr int stageOscPort = 9093;

private:
    void processPiece (float* const* channels, int numChannels, int numSamples, bool standalone);
    // Phaser and chorus at one of their three placement points.
    void processModulation (int point, float* const* channels, int numSamples, int numChannels);
    // Folds the input as the input mode asks and returns the number of channels the chain processes.
    int foldInput (float* const* channels, int numChannels, int numSamples) noexcept;
    // What the bypass passes: the folded input, a mono one on both outputs.
    void passFoldedInput (float* const* channels, int numChannels, int numSamples) noexcept;
    // Every switch rests where its parameter is (a reset or set-up: nothing is playing through them).
    void settleSwitches() noexcept;
    void resetChain (bool resetModels);
    // The host's transport starts: audio thread.
    void restartAtTransportStart();
    void setUpStages (double sampleRate, int newBlockSize);

    // inputGain and outputGain as the audio applies them: each glides to its latest value. Audio thread.
    GainSmoother inputGainGlide, outputGainGlide;
    // Switches that crossfade when they move while audio plays: the tuner page's mute, the stages switched in
    // and out of the chain, and the whole chain against the bypass (on while not bypassed). Audio thread.
    StageSwitch tunerMute, lowCutSwitch, compressorSwitch, phaserSwitch, overdriveSwitch, ampSwitch, cabinetSwitch,
        highCutSwitch, chainSwitch;
    // The chorus clears its delay line when switched on: it fades in once its longest voice is filled.
    StageSwitch chorusSwitch { 34.0 };
    // Raw values of inputGaindB and outputGaindB, read at set-up.
    std::atomic<float>* inputGainDbParam = nullptr;
    std::atomic<float>* outputGainDbParam = nullptr;
    // The last position reported by the host. Audio thread only.
    juce::AudioPlayHead::PositionInfo lastPositionInfo;
    // The message thread is acting on queued stage-mode MIDI.
    std::atomic<bool> isHandlingStageMidi { false };

    // Makes slot 0 to 5 of that scene current as loadSceneSlot does: scene and slot change together, and only
    // once the slot's preset has loaded.
    bool selectSceneSlot (int scene, int slot);
    // Calls every stage-mode listener on the message thread, carried over there from any other thread.
    void callStageModeListeners (std::function<void (StageModeListener&)> call);

    // Applies a preset read by readPresetFile to the parameter tree and the cabinet, keeping the global
    // parameters; an exception resets the signal state.
    void applyPreset (std::unique_ptr<juce::XmlElement> xml);
    // Makes a change of many values at once (a preset, a restored state) without a step in the sound: while audio
    // runs on another thread, inside a short silence (presetChange); otherwise at once, and the next block starts
    // from the new values. Called with stateChangeLock held, on the loading thread.
    void changeSound (const std::function<void()>& change);
    // Everything a state block sets that the audio hears: the headphone model, the cabinet, the input mode, the
    // bypass and the parameters (the active preset is made active, not applied).
    void restoreValues (juce::XmlElement& xml);
    // Whether a block has started since the last set-up; whether another thread is running blocks now, so that
    // a silence asked for will come.
    bool hasAudioRunSinceSetUp() const;
    bool isAudioRunningElsewhere() const;

    // The active preset's full path, read through getActivePresetPath. Writers hold the lock.
    juce::String activePreset;
    mutable juce::SpinLock activePresetLock;

    // Each load ends the loading state 200 ms later, whichever load is still waiting (the first deadline to
    // pass clears it). Loads may come from a host's thread; the deadlines go with the processor.
    struct LoadingStateTimer : juce::Timer
    {
        explicit LoadingStateTimer (ZkPluginAudioProcessor& p)
            : processor (p)
        {
        }
        void scheduleEnd();
        void timerCallback() override;

        ZkPluginAudioProcessor& processor;
        juce::CriticalSection lock;
        juce::Array<double> deadlines;
    };
    LoadingStateTimer loadingStateTimer { *this };

    // Per stage action, the address the receiver answers: empty where the file's address is not a valid OSC
    // address. Changed only while the receiver is disconnected, because its thread reads it.
    juce::StringArray oscActionAddresses;
    // Actions asked for over OSC, waiting for the message thread.
    StageActionRequests stageOscRequests;

    // The socket the OSC receiver listens on. It is bound without port reuse, so a second instance
    // cannot share port 9093 and silently take the first one's messages.
    std::unique_ptr<juce::DatagramSocket> oscSocket;

    // Hands queued stage-mode MIDI and OSC requests to handleAsyncUpdate on the message thread. Polling keeps
    // the audio thread free of the message-queue lock that posting an asynchronous update would take, and
    // posts nothing however fast OSC packets arrive.
    struct StageMidiPoller : juce::Timer
    {
        explicit StageMidiPoller (ZkPluginAudioProcessor& p)
            : processor (p)
        {
        }
        void timerCallback() override
        {
            if (processor.stageMidiQueue.getNumReady() > 0 || processor.stageOscRequests.hasPending()
                || processor.hostPrograms.hasDue())
                processor.handleAsyncUpdate();
        }
        ZkPluginAudioProcessor& processor;
    };
    StageMidiPoller stageMidiPoller { *this };

    // Mono analysis copy for dynamic control, sized by set-up.
    std::vector<float> analysisMix;
    // A whole-chain reset asked for by another thread, carried out at the start of the next block.
    HandOff<void> resetRequest;
    // Host program changes against state restores: which run, and the program the state stores.
    HostProgramRequests hostPrograms;
    // Preset loads and restores while audio plays fade the output out and in around the change.
    PresetChangeFade presetChange;
    // Whether the host has prepared the processor and not released it, the blocks it had started at the last
    // set-up, and the thread that ran the last block: written by set-up, release and audio, read by loaders.
    std::atomic<bool> isPrepared { false };
    std::atomic<std::uint64_t> blocksAtSetUp { 0 };
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };
    // Held by restores, preset loads and stage actions, whichever thread runs them, so that none runs beside
    // another. Recursive: a stage action loads presets.
    juce::CriticalSection stateChangeLock;
    int standaloneOverride = -1;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZkPluginAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZkPluginAudioProcessor)
};
