// Stage-mode control: the actions run from MIDI, OSC and host programs; scenes and slots; MIDI learn.
#include "processor/ZkPluginAudioProcessor.h"

#include "processor/Log.h"
#include "processor/SlotPresetFile.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int numScenes = 64;
constexpr int numSlots = 6;

enum StageAction
{
    nextSceneAction = 0,
    previousSceneAction = 1,
    firstSlotAction = 2,
    lastSlotAction = 7,
    nextSlotAction = 8,
    previousSlotAction = 9,
    tunerAction = 10,
    compressorAction = 11,
    dynControlAction = 18,
    tapTempoAction = 19
};

// The switches of actions 11 to 18, in action order.
const char* const switchIds[] = { ParamId::isCompOn,   ParamId::isOverdriveOn, ParamId::ch1orCh2,
                                  ParamId::isDelayOn,  ParamId::isReverbOn,    ParamId::isChorusOn,
                                  ParamId::isPhaserOn, ParamId::isDynControlOn };

juce::String sceneKey (int scene)
{
    return "scene_" + juce::String (scene + 1);
}
juce::String slotPresetKey (int slot)
{
    return "slot_" + juce::String (slot + 1) + "_preset";
}
juce::String slotNameKey (int slot)
{
    return "slot_" + juce::String (slot + 1) + "_name";
}

void toggleSwitch (ZkPluginAudioProcessor& processor, const char* id)
{
    if (auto* value = processor.parameters.getRawParameterValue (id))
        processor.setParameterById (id, value->load() == 0.0f ? 1.0f : 0.0f);
}

void showTunerOrHome (ZkPluginAudioProcessor& processor)
{
    // The page comes from the parameter itself: currentPage is only kept up to date while an editor is open.
    auto* page = processor.parameters.getRawParameterValue (ParamId::fxVisible);
    if (page == nullptr)
        return;

    if ((int) page->load() != 0)
    {
        processor.currentPage = 0;
        processor.setParameterById (ParamId::fxVisible, 0.0f);
    }
    else
    {
        processor.currentPage = 1;
        processor.setParameterById (ParamId::fxVisible, 0.33333334f);
    }
}

void tapTempo (ZkPluginAudioProcessor& processor)
{
    auto& delay = processor.delay;
    const double now = processor.millisecondsNow();

    const double bpmBefore = 60000.0 / (delay.lastTapMs - delay.previousTapMs);
    double bpm = 60000.0 / (now - delay.lastTapMs);

    // The two latest intervals are averaged only when they agree.
    if (std::abs (bpmBefore - bpm) < 10.0)
        bpm = (bpm + bpmBefore) * 0.5;

    delay.previousTapMs = delay.lastTapMs;
    delay.lastTapMs = now;

    // A long pause only starts a new measurement. (Also catches a clock that stood still or went back.)
    if (! (bpm >= 40.0))
        return;

    bpm = std::min (bpm, 180.0);
    processor.setParameterById (ParamId::delayBpm, (float) ((bpm - 40.0) / 140.0));
}

juce::var defaultSceneObject (int scene)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("name", "SCENE " + juce::String (scene + 1));
    for (int slot = 0; slot < numSlots; ++slot)
    {
        object->setProperty (slotNameKey (slot), "SLOT " + juce::String (slot + 1));
        object->setProperty (slotPresetKey (slot), juce::String());
    }
    return juce::var (object);
}

// Sets a member of an object; true when that changed what it held.
bool setText (juce::DynamicObject& object, const juce::Identifier& key, const juce::String& text)
{
    const auto& stored = object.getProperty (key);
    if (object.hasProperty (key) && stored.isString() && stored.toString() == text)
        return false;
    object.setProperty (key, text);
    return true;
}

// Sets one text of the current scene in the file. Only a change is written, so an editor that re-selects
// what it already shows never rewrites the file. A scene object the file lost is recreated with its default
// names first. Message thread only: every reader of the data runs there.
bool setCurrentSceneText (ZkPluginAudioProcessor& processor, const juce::String& key, const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const int sceneIndex = processor.currentScene;
    return processor.editStageModeFile (
        [&] (juce::var& data)
        {
        auto* scenes = data.getProperty ("scenes", {}).getDynamicObject();
        if (scenes == nullptr)
            return false;

        const auto sceneName = sceneKey (sceneIndex);
        const bool recreated = scenes->getProperty (sceneName).getDynamicObject() == nullptr;
        if (recreated)
            scenes->setProperty (sceneName, defaultSceneObject (sceneIndex));

        return setText (*scenes->getProperty (sceneName).getDynamicObject(), key, text) || recreated;
    });
}

void learnStageMidi (ZkPluginAudioProcessor& processor, const juce::MidiMessage& message)
{
    const int learning = processor.midiLearnIndex;
    // Ends learning at once, so later events of the same hand-off are matched normally.
    processor.midiLearnIndex = -1;

    if (learning < 0 || learning >= StageMidiMap::numActions || learning >= processor.stageActionIds.size())
        return;

    const int kind = StageMidiMap::getStageMidiKind (message);
    const int number = StageMidiMap::getStageMidiNumber (message);
    const auto& ids = processor.stageActionIds;

    const bool saved = processor.editStageModeFile (
        [&] (juce::var& data)
        {
        auto* midi = data.getProperty ("MIDI", {}).getDynamicObject();
        if (midi == nullptr)
            return false;

        // Learnt against the bindings the file holds now, so that a message another instance bound meanwhile
        // is moved aside too.
        StageMidiMap map (processor.stageMidiMap);
        map.setFromTexts (ids, data.getProperty ("MIDI", {}));

        const int displaced = kind != StageMidiMap::unbound ? map.learn (learning, kind, number) : -1;
        bool changed = false;
        if (const auto text = map.getMessageText (learning, true); text.isNotEmpty())
            changed = setText (*midi, ids[learning], text);
        if (displaced >= 0)
            changed = setText (*midi, ids[displaced], map.getMessageText (displaced, true)) || changed;
        return changed;
    });

    processor.unsavedLearnAction = saved ? -1 : learning;
    // The bindings table shows the new binding (or that it was not saved) and the end of learning.
    processor.notifyStageModeListeners();
}

void handleStageMidi (ZkPluginAudioProcessor& processor, const juce::MidiMessage& message)
{
    // Clock and active sensing stream in from many devices; they must not end learning.
    if (StageMidiMap::isSystemRealTime (message))
        return;

    if (processor.midiLearnIndex != -1)
    {
        learnStageMidi (processor, message);
        return;
    }

    const int action = processor.stageMidiMap.findAction (message);
    if (action >= 0)
        processor.performStageAction (action);
}
} // namespace

//==============================================================================
void ZkPluginAudioProcessor::handleAsyncUpdate()
{
    isHandlingStageMidi = true;
    stageMidiQueue.drain ([this] (const juce::MidiMessage& message) { handleStageMidi (*this, message); });
    isHandlingStageMidi = false;

    stageOscRequests.drain ([this] (int action) { performStageAction (action); });

    // Under the lock, so a restore on a host's thread either dropped a waiting program or comes after its action.
    if (hostPrograms.hasDue())
    {
        const juce::ScopedLock lock (stateChangeLock);
        hostPrograms.takeDue ([this] (int program) { performStageAction (program - 1); });
    }
}

void ZkPluginAudioProcessor::oscMessageReceived (const juce::OSCMessage& message)
{
    // Anyone on the network can send, as fast as they like: a packet costs its parse, one exact comparison
    // with the 20 addresses (a wildcard pattern equals none) and, on a match, one store. Repeated requests
    // wait in one place, the preset loads all in the same one, so the newest slot wins.
    const int action = oscActionAddresses.indexOf (message.getAddressPattern().toString());
    if (action < 0 || action >= StageActionRequests::numPlaces)
        return;

    const bool loadsPreset = action >= firstSlotAction && action <= previousSlotAction;
    stageOscRequests.request (action, loadsPreset ? firstSlotAction : action);
}

void ZkPluginAudioProcessor::performStageAction (int action)
{
    const juce::ScopedLock lock (stateChangeLock);

    switch (action)
    {
        case nextSceneAction:
            nextScene();
            return;
        case previousSceneAction:
            previousScene();
            return;
        // Stepping past either end of a scene goes on in the neighbouring scene. A slot whose preset cannot
        // load stops the step where it was, scene included, so the sound and the screen still agree.
        case nextSlotAction:
            if (currentSlot == numSlots - 1)
                selectSceneSlot ((currentScene + 1) % numScenes, 0);
            else if (currentSlot >= 0)
                loadSceneSlot (currentSlot + 1);
            return;
        case previousSlotAction:
            if (currentSlot == 0)
                selectSceneSlot (currentScene > 0 ? currentScene - 1 : numScenes - 1, numSlots - 1);
            else if (currentSlot > 0)
                loadSceneSlot (currentSlot - 1);
            return;
        case tunerAction:
            showTunerOrHome (*this);
            return;
        case tapTempoAction:
            tapTempo (*this);
            return;
        default:
            break;
    }

    if (action >= firstSlotAction && action <= lastSlotAction)
    {
        loadSceneSlot (action - firstSlotAction);
    }
    else if (action >= compressorAction && action <= dynControlAction)
    {
        toggleSwitch (*this, switchIds[action - compressorAction]);
    }
}

void ZkPluginAudioProcessor::setParameterById (const juce::String& parameterId, float normalisedValue)
{
    if (auto* parameter = parameters.getParameter (parameterId))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalisedValue);
        parameter->endChangeGesture();
    }
}

//==============================================================================
void ZkPluginAudioProcessor::nextScene()
{
    currentScene = (currentScene + 1) % numScenes;
    currentSlot = -1;
    notifyStageModeListeners();
}

void ZkPluginAudioProcessor::previousScene()
{
    currentScene = currentScene > 0 ? currentScene - 1 : numScenes - 1;
    currentSlot = -1;
    notifyStageModeListeners();
}

bool ZkPluginAudioProcessor::loadSceneSlot (int slot)
{
    // -1 switches the current slot off: the sound stays, the listeners see no slot selected.
    if (slot == -1)
    {
        currentSlot = -1;
        notifyStageModeListeners();
        return true;
    }
    return selectSceneSlot (currentScene, slot);
}

bool ZkPluginAudioProcessor::selectSceneSlot (int scene, int slot)
{
    if (slot < 0 || slot >= numSlots || scene < 0 || scene >= numScenes)
        return false;

    const juce::ScopedLock lock (stateChangeLock);
    const auto name = stageModeData.getProperty ("scenes", {})
                          .getProperty (sceneKey (scene), {})
                          .getProperty (slotPresetKey (slot), {})
                          .toString();

    // A slot lit while another sound plays would tell the player the wrong sound: it becomes current only
    // once its preset has loaded (loadPreset logs a file that is no preset).
    if (name.isNotEmpty())
    {
        const auto file = findSlotPresetFile (presetFolder, name);
        if (file == juce::File())
            logToConsole (1, "Stage slot %d of scene %d not loaded: no preset named \"%s\"", slot + 1, scene + 1,
                          name.toRawUTF8());

        if (file == juce::File() || ! loadPreset (file, true, false))
        {
            notifyStageSlotNotLoaded (scene, slot, name);
            return false;
        }
    }

    currentScene = scene;
    currentSlot = slot;
    notifyStageModeListeners();
    return true;
}

bool ZkPluginAudioProcessor::assignSlotPreset (const juce::String& presetName, int slot)
{
    return slot >= 0 && slot < numSlots && setCurrentSceneText (*this, slotPresetKey (slot), presetName);
}

bool ZkPluginAudioProcessor::renameScene (const juce::String& name)
{
    return setCurrentSceneText (*this, "name", name);
}

bool ZkPluginAudioProcessor::renameSlot (int slot, const juce::String& name)
{
    return slot >= 0 && slot < numSlots && setCurrentSceneText (*this, slotNameKey (slot), name);
}

void ZkPluginAudioProcessor::addStageModeListener (StageModeListener* listener)
{
    if (listener != nullptr)
        stageModeListeners.add (listener); // ignores one already registered
}

void ZkPluginAudioProcessor::removeStageModeListener (StageModeListener* listener)
{
    stageModeListeners.remove (listener);
}

// GCC 12 takes the list's stack-held iterator for a dangling pointer; it is unlinked before the call returns.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
void ZkPluginAudioProcessor::notifyStageModeListeners()
{
    callStageModeListeners ([] (StageModeListener& l) { l.stageModeChanged(); });
}

void ZkPluginAudioProcessor::notifyStageSlotNotLoaded (int scene, int slot, const juce::String& presetName)
{
    callStageModeListeners ([=] (StageModeListener& l) { l.stageSlotNotLoaded (scene, slot, presetName); });
}

void ZkPluginAudioProcessor::callStageModeListeners (std::function<void (StageModeListener&)> call)
{
    // Listeners are editor components: a change made on another thread (a host restoring its state) is
    // announced on the message thread, and only while this processor still exists.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        juce::WeakReference<ZkPluginAudioProcessor> weakThis (this);
        juce::MessageManager::callAsync (
            [weakThis, call = std::move (call)]
            {
            if (auto* processor = weakThis.get())
                processor->callStageModeListeners (call);
        });
        return;
    }

    stageModeListeners.call (call);
}
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic pop
#endif
