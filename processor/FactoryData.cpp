#include "processor/ZkPluginAudioProcessor.h"

#include "BinaryData.h"
#include "dsp/common/RegularFile.h"
#include "processor/Log.h"
#include "processor/SafeFileWriter.h"

namespace
{
void createFolder (const juce::File& folder)
{
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk() && isLoggingAllowedOnThisThread())
        logToConsole (1, "Could not create %s", folder.getFullPathName().toRawUTF8());
}

void writeResource (const juce::File& target, const char* data, int size)
{
    if (const auto written = writeFileSafely (target, data, (size_t) juce::jmax (0, size));
        ! written && isLoggingAllowedOnThisThread())
        logToConsole (1, "Built-in file not installed: %s", written.getErrorMessage().toRawUTF8());
}

// Only what is missing is written. A file under a factory name that holds anything but the built-in content
// is the user's (a Save over Default, an edit, a synced copy): it stays, whatever its date says, since a
// machine without a clock dates every save before any day one could name. So does a link, wherever it leads:
// removing one would take away what the user put there.
void installIfMissing (const juce::File& target, const char* resourceName)
{
    // Something in the way that is a folder: only an empty one gives way.
    if (! target.isSymbolicLink() && target.isDirectory())
        target.deleteFile();

    if (target.exists() || target.isSymbolicLink())
    {
        if (! isRegularFile (target) && isLoggingAllowedOnThisThread())
            logToConsole (1, "Built-in file not installed: %s is taken by something that is not a file",
                          target.getFullPathName().toRawUTF8());
        return;
    }

    int size = 0;
    const char* data = BinaryData::getNamedResource (resourceName, size);
    if (data != nullptr)
        writeResource (target, data, size); // in one step: a crash half-way leaves no short file behind
}
} // namespace

void ZkPluginAudioProcessor::installFactoryData()
{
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
        installIfMissing (folder.getChildFile (fileName), name.toRawUTF8());
    }

    createFolder (irFolder);

    for (const auto& name : impulseResponses)
    {
        const juce::String fileName (BinaryData::getNamedResourceOriginalFilename (name.toRawUTF8()));
        if (fileName.isNotEmpty())
            installIfMissing (irFolder.getChildFile (fileName), name.toRawUTF8());
    }
}
