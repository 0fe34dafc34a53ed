#include "processor/ZkPluginAudioProcessor.h"

#include "dsp/common/RegularFile.h"
#include "processor/Log.h"
#include "processor/SafeFileWriter.h"
#include "processor/StateBlock.h"

#include <cmath>

juce::File ZkPluginAudioProcessor::getDefaultPresetFile() const
{
    return presetFolder.getChildFile ("Default.xml");
}

std::unique_ptr<juce::XmlElement> ZkPluginAudioProcessor::parsePreset (const juce::MemoryBlock& bytes) const
{
    auto xml = stateblock::parseFile (bytes);
    if (xml == nullptr || xml->getTagName() != stateTreeType)
        return {};
    return xml;
}

std::unique_ptr<juce::XmlElement> ZkPluginAudioProcessor::readPresetFile (const juce::File& file) const
{
    juce::MemoryBlock bytes;
    return stateblock::readBytes (file, bytes) ? parsePreset (bytes) : nullptr;
}

bool ZkPluginAudioProcessor::loadPreset (const juce::File& file, bool applyNow, bool clearStageSlot)
{
    if (! isRegularFile (file))
        return false;

    // Read before anything changes: a file that is no preset never becomes the active one.
    auto xml = readPresetFile (file);
    if (xml == nullptr)
    {
        logToConsole (1, "Preset not loaded: %s is not a preset file", file.getFullPathName().toRawUTF8());
        return false;
    }

    const juce::ScopedLock lock (stateChangeLock);
    isLoadingPreset.store (true);
    {
        const juce::SpinLock::ScopedLockType pathLock (activePresetLock);
        activePreset = file.getFullPathName();
    }

    if (clearStageSlot)
        currentSlot = -1;

    if (applyNow)
        changeSound ([&] { applyPreset (std::move (xml)); });

    loadingStateTimer.scheduleEnd();
    return true;
}

void ZkPluginAudioProcessor::LoadingStateTimer::scheduleEnd()
{
    const juce::ScopedLock sl (lock);
    deadlines.add (processor.millisecondsNow() + 200.0);
    if (deadlines.size() == 1)
        startTimer (200);
}

void ZkPluginAudioProcessor::LoadingStateTimer::timerCallback()
{
    // Timer start and stop stay under the lock, so a load arriving now cannot be left without its timer.
    const juce::ScopedLock sl (lock);
    const double now = processor.millisecondsNow();

    bool anyPassed = false;
    while (! deadlines.isEmpty() && deadlines.getFirst() <= now + 1.0)
    {
        deadlines.remove (0);
        anyPassed = true;
    }

    if (anyPassed)
        processor.isLoadingPreset.store (false);

    if (deadlines.isEmpty())
        stopTimer();
    else
        startTimer (juce::jmax (1, (int) std::ceil (deadlines.getFirst() - now)));
}

void ZkPluginAudioProcessor::applyActivePreset()
{
    const juce::ScopedLock lock (stateChangeLock);
    if (auto xml = readPresetFile (stateblock::fileFromStoredPath (getActivePresetPath())))
        changeSound ([&] { applyPreset (std::move (xml)); });
}

void ZkPluginAudioProcessor::applyPreset (std::unique_ptr<juce::XmlElement> xml)
{
    try
    {
        stateblock::sanitiseParameters (*xml, parameters);
        // Bypass and the host program belong to the host's session, never to a preset.
        xml->removeAttribute ("bypass");
        xml->removeAttribute ("hostProgram");

        // The global parameters keep their current values whatever the preset says.
        for (const auto& id : globalParameterIds)
            if (auto* element = xml->getChildByAttribute ("id", id))
                if (auto* value = parameters.getRawParameterValue (id))
                    element->setAttribute ("value", (double) value->load());

        const auto cabIrId = xml->getStringAttribute ("cab_IRid");
        parameters.replaceState (juce::ValueTree::fromXml (*xml));
        cabinet.setImpulseResponseFile (stateblock::resolveImpulseResponseId (cabIrId, irFolder));
    }
    catch (...)
    {
        // Values already replaced stay; the chain restarts from silence at the next block.
        resetDsp();
    }
}

bool ZkPluginAudioProcessor::savePreset (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return false;

    auto xml = parameters.copyState().createXml();
    if (xml == nullptr)
        return false;

    xml->setAttribute ("cab_IRid", stateblock::impulseResponseIdFor (cabinet.getImpulseResponseFile(), irFolder));
    xml->setAttribute ("verId", stateblock::versionText);

    juce::MemoryBlock block;
    copyXmlToBinary (*xml, block);

    // The previous file stays untouched unless the whole new one reached the disk.
    const auto written = writeFileSafely (file, block);
    if (! written)
        logToConsole (1, "Preset not saved: %s", written.getErrorMessage().toRawUTF8());
    return written.wasOk();
}
