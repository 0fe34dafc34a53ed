#include "processor/ZkPluginAudioProcessor.h"

#include "processor/EditorSize.h"
#include "processor/StateBlock.h"

namespace
{
// Clears the loading flag however a restore ends (rejected block, exception).
struct LoadingFlagScope
{
    explicit LoadingFlagScope (std::atomic<bool>& f)
        : flag (f)
    {
        flag.store (true);
    }
    ~LoadingFlagScope() { flag.store (false); }
    std::atomic<bool>& flag;
};
} // namespace

juce::String ZkPluginAudioProcessor::getActivePresetPath() const
{
    const juce::SpinLock::ScopedLockType lock (activePresetLock);
    return activePreset;
}

void ZkPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A save never sees half of a restore or preset load from another thread.
    const juce::ScopedLock lock (stateChangeLock);
    auto xml = parameters.copyState().createXml();
    if (xml == nullptr)
        return;

    int width = windowWidth;
    int height = windowHeight;
    if (isRunningStandalone())
        if (auto* editor = getActiveEditor())
        {
            width = editor->getWidth();
            height = editor->getHeight();
        }

    // Attributes the tree already carries (a preset's cab_IRid and verId) are overwritten where they stand.
    xml->setAttribute ("windowWidth", width);
    xml->setAttribute ("windowHeight", height);
    xml->setAttribute ("cab_IRid", cabinet.getImpulseResponseFile().getFullPathName());
    xml->setAttribute ("activePreset", getActivePresetPath());
    xml->setAttribute ("verId", stateblock::versionText);
    xml->setAttribute ("headphone_EQid", headphoneEq.getSelectedModelName());
    xml->setAttribute ("inputMode", inputMode.load());
    // The host program last chosen: restored, it is current again, so the host replaying it runs nothing.
    xml->setAttribute ("hostProgram", hostPrograms.current());
    // Written only while on, so a state of a plug-in at work reads as it always did.
    if (hostBypass->get())
        xml->setAttribute ("bypass", 1);

    copyXmlToBinary (*xml, destData);
}

void ZkPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A host restores on its own thread: no preset load or stage action runs meanwhile.
    const juce::ScopedLock lock (stateChangeLock);
    const LoadingFlagScope loading (isLoadingPreset);
    const int slotBefore = currentSlot;
    const auto presetBefore = getActivePresetPath();
    // A restore that clears the slot or makes another preset active is announced, so the preset box and the
    // stage-mode screen follow the host.
    const juce::ScopeGuard announceChange { [this, slotBefore, presetBefore]
                                            {
        if ((slotBefore != -1 && currentSlot == -1) || getActivePresetPath() != presetBefore)
            notifyStageModeListeners();
    } };

    try
    {
        if (sizeInBytes <= 0)
            return;

        auto xml = stateblock::parse (data, (size_t) sizeInBytes);
        if (xml == nullptr || xml->getTagName() != stateTreeType)
            return;

        // From here on the stored values win over any host program change still waiting for its block.
        hostPrograms.stateRestored (stateblock::takeIndexAttribute (*xml, "hostProgram", getNumPrograms() - 1));

        // A size of zero or less (or a missing one) keeps the current editor size; any other size is brought
        // within the editor's limits and aspect ratio, so a damaged state still opens a usable window.
        const auto width = stateblock::takeAttribute (*xml, "windowWidth").getIntValue();
        const auto height = stateblock::takeAttribute (*xml, "windowHeight").getIntValue();
        if (width > 0 || height > 0)
        {
            const auto size = editorsize::constrain (width > 0 ? width : windowWidth.load(),
                                                     height > 0 ? height : windowHeight.load());
            windowWidth = size.x;
            windowHeight = size.y;
        }

        // While audio plays, the stored values come in inside a short fade out and in, as a preset does.
        changeSound ([&] { restoreValues (*xml); });
        currentPage = (int) parameters.getRawParameterValue (ParamId::fxVisible)->load();
    }
    catch (...)
    {
        // Whatever was replaced stays; the chain starts again from silence.
        resetDsp();
    }
}

void ZkPluginAudioProcessor::restoreValues (juce::XmlElement& xml)
{
    headphoneEq.selectModelByName (stateblock::takeAttribute (xml, "headphone_EQid"));

    // Makes the stored preset active (when it still exists) without applying it: the values below win.
    loadPreset (stateblock::fileFromStoredPath (stateblock::takeAttribute (xml, "activePreset")), false, true);

    cabinet.setImpulseResponseFile (
        stateblock::resolveImpulseResponseId (stateblock::takeAttribute (xml, "cab_IRid"), irFolder));
    stateblock::takeAttribute (xml, "verId");

    // Used as an index by the audio thread: anything but 0, 1 or 2 is mono.
    inputMode.store (stateblock::takeIndexAttribute (xml, "inputMode", 2));

    // A host's state decides the bypass, as JUCE's own bypass was restored with every state.
    const bool bypassed = stateblock::takeAttribute (xml, "bypass").trim() == "1";
    if (hostBypass->get() != bypassed)
        hostBypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);

    stateblock::sanitiseParameters (xml, parameters);
    // The parameters' listeners hear every value that changes; the stages keep their bound pointers.
    parameters.replaceState (juce::ValueTree::fromXml (xml));
}
