/*
 * Definitions of the processor's stage-mode members that do nothing, and of two StageMidiMap
 * lookups that report no text and no bound action; only handleAsyncUpdate acts, emptying the MIDI
 * queue.
 */
#include "processor/ZkPluginAudioProcessor.h"

void ZkPluginAudioProcessor::loadStageModeJson() {}
void ZkPluginAudioProcessor::saveStageModeJson() {}

void ZkPluginAudioProcessor::handleAsyncUpdate()
{
    isHandlingStageMidi = true;
    // Each event is thrown away, but the drain still frees the queue so the audio thread's later
    // pushes find room.
    stageMidiQueue.drain ([] (const juce::MidiMessage&) {});
    isHandlingStageMidi = false;
}

void ZkPluginAudioProcessor::oscMessageReceived (const juce::OSCMessage&) {}
void ZkPluginAudioProcessor::performStageAction (int) {}
void ZkPluginAudioProcessor::nextScene() {}
void ZkPluginAudioProcessor::previousScene() {}
void ZkPluginAudioProcessor::loadSceneSlot (int) {}
void ZkPluginAudioProcessor::assignSlotPreset (const juce::String&, int) {}
void ZkPluginAudioProcessor::setParameterById (const juce::String&, float) {}
void ZkPluginAudioProcessor::addStageModeListener (StageModeListener*) {}
void ZkPluginAudioProcessor::removeStageModeListener (StageModeListener*) {}

juce::String StageMidiMap::getMessageText (int, bool) const { return {}; }
int StageMidiMap::findAction (const juce::MidiMessage&) const { return -1; }
