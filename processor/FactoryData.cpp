#include "processor/ZkPluginAudioProcessor.h"

#include "BinaryData.h"
#include "dsp/common/RegularFile.h"
#include "processor/Log.h"
#include "processor/SafeFileWriter.h"

namespace
{
// Factory files last changed before this instant (local time) are rewritten from the built-in copies, unless
// they hold them already; newer ones are the user's and stay.
juce::int64 referenceInstantMilliseconds()
{
    return juce::Time (2025, 0, 5, 0, 0, 0, 0, true).toMilliseconds();
}

void createFolder (const juce::File& folder)
{
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk() && isLoggingAllowedOnThisThread())
        logToConsole (1, "Could not create %s", folder.getFullPathName().toRawUTF8());
}

void writeResource (const juce::File& target, const char* data, int size)
{
    if (! writeFileSafely (target, data, (size_t) juce::jmax (0, size)) && isLoggingAllowedOnThisThread())
        logToConsole (1, "Could not write %s", target.getFullPathName().toRawUTF8());
}

bool holdsExactly (const juce::File& file, const char* data, int size)
{
    if (file.getSize() != (juce::int64) juce::jmax (0, size))
        return false;
    juce::MemoryBlock content;
    return file.loadFileAsData (content) && content.matches (data, (size_t) juce::jmax (0, size));
}

// An old file under a factory name whose content is not the built-in one is the user's (an edit restored from
// a backup with its dates, or made on a machine without a clock): a copy stays beside it, under a name no
// preset or impulse-response list shows. False when no copy could be made.
bool keepUsersCopy (const juce::File& target)
{
    const auto date = target.getLastModificationTime().formatted ("%Y-%m-%d");
    auto keptAs = target.getSiblingFile (target.getFileNameWithoutExtension() + ".user-" + date
                                         + target.getFileExtension() + ".bak");
    // A copy kept by an earlier start whose rewrite failed is not made twice.
    if (! (isRegularFile (keptAs) && keptAs.hasIdenticalContentTo (target)))
    {
        keptAs = keptAs.getNonexistentSibling (true);
        if (! target.copyFileTo (keptAs))
        {
            if (isLoggingAllowedOnThisThread())
                logToConsole (1, "%s differs from the built-in file and cannot be copied aside: left as it is",
                              target.getFullPathName().toRawUTF8());
            return false;
        }
    }
    if (isLoggingAllowedOnThisThread())
        logToConsole (1, "%s differs from the built-in file: kept it as %s and wrote the built-in one",
                      target.getFullPathName().toRawUTF8(), keptAs.getFileName().toRawUTF8());
    return true;
}

void installIfOutdated (const juce::File& target, const char* resourceName, juce::int64 referenceInstant)
{
    if (target.exists() && target.getLastModificationTime().toMilliseconds() >= referenceInstant)
        return;

    // Something old in the way that is a folder: only an empty one gives way.
    if (target.isDirectory() && ! target.deleteFile())
        return;

    int size = 0;
    const char* data = BinaryData::getNamedResource (resourceName, size);
    if (data == nullptr)
        return;

    if (isRegularFile (target))
    {
        if (holdsExactly (target, data, size))
            return;
        // A file that cannot be written keeps its content anyway; writeResource says so.
        if (target.hasWriteAccess() && ! keepUsersCopy (target))
            return;
    }

    // Replaced in one step: a crash half-way leaves the old file, never a short one with a fresh date.
    writeResource (target, data, size);
}
} // namespace

void ZkPluginAudioProcessor::installFactoryData()
{
    const auto referenceInstant = referenceInstantMilliseconds();

    createFolder (dataFolder);
    createFolder (presetFolder);

    // Only ever written when missing: the stage-mode loader completes an existing one itself.
    if (! stageModeFile.exists())
        writeResource (stageModeFile, BinaryData::StageMode_json, BinaryData::StageMode_jsonSize);

    const auto userFolder = presetFolder.getChildFile ("User");
    const auto factoryFolder = presetFolder.getChildFile ("Factory");
    createFolder (userFolder);
    createFolder (factoryFolder);

    juce::StringArray presets, impulseResponses;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (BinaryData::namedResourceList[i]);
        if (name.contains ("xml"))
            presets.add (name);
        else if (name.contains ("wav"))
            impulseResponses.add (name);
    }

    for (const auto& name : presets)
    {
        const juce::String fileName (BinaryData::getNamedResourceOriginalFilename (name.toRawUTF8()));
        if (fileName.isEmpty())
            continue;
        const auto& folder = fileName.contains ("Default") ? presetFolder : factoryFolder;
        installIfOutdated (folder.getChildFile (fileName), name.toRawUTF8(), referenceInstant);
    }

    createFolder (irFolder);

    for (const auto& name : impulseResponses)
    {
        const juce::String fileName (BinaryData::getNamedResourceOriginalFilename (name.toRawUTF8()));
        if (fileName.isNotEmpty())
            installIfOutdated (irFolder.getChildFile (fileName), name.toRawUTF8(), referenceInstant);
    }
}
