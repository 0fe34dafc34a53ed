/*
 * Keeps the listed preset files and maps them to combo box item ids. fill numbers the items in the
 * same order that getFile and findId count them, so the three must change together. rescan must
 * run before fill after the folders change, or the ids point at stale entries.
 */
#include "editor/bars/PresetMenu.h"

#include "editor/files/FileListing.h"

PresetMenu::PresetMenu (const juce::File& presetFolder)
    : defaultFile (presetFolder.getChildFile ("Default.xml"))
    , factoryFolder (presetFolder.getChildFile ("Factory"))
    , userFolder (presetFolder.getChildFile ("User"))
{
    rescan();
}

void PresetMenu::rescan()
{
    factoryFiles = filelisting::listFiles (factoryFolder, ".xml");
    userFiles = filelisting::listFiles (userFolder, ".xml");
}

void PresetMenu::fill (juce::ComboBox& box, juce::PopupMenu& factoryMenu, juce::PopupMenu& userMenu) const
{
    box.clear (juce::dontSendNotification);
    factoryMenu.clear();
    userMenu.clear();

    box.addItem ("Default", defaultPresetId);

    // Ids run on across both sub-menus: with 3 factory presets these get ids 2 to 4, and the first
    // user preset gets 5.
    int id = defaultPresetId + 1;
    for (const auto& file : factoryFiles)
        factoryMenu.addItem (id++, presetName (file));
    for (const auto& file : userFiles)
        userMenu.addItem (id++, presetName (file));

    auto* root = box.getRootMenu();
    root->addSubMenu ("Factory", factoryMenu);
    root->addSubMenu ("User", userMenu);
}

juce::File PresetMenu::getFile (int itemId) const
{
    if (itemId == defaultPresetId)
        return defaultFile;

    const int index = itemId - defaultPresetId - 1;
    if (index < 0)
        return {};
    if (index < factoryFiles.size())
        return factoryFiles.getReference (index);
    // Array's operator[] gives an empty File for an index past the user files.
    return userFiles[index - factoryFiles.size()];
}

int PresetMenu::findId (const juce::String& fullPath) const
{
    if (fullPath.isEmpty())
        return 0;
    if (fullPath == defaultFile.getFullPathName())
        return defaultPresetId;

    for (int i = 0; i < factoryFiles.size(); ++i)
        if (factoryFiles.getReference (i).getFullPathName() == fullPath)
            return defaultPresetId + 1 + i;

    for (int i = 0; i < userFiles.size(); ++i)
        if (userFiles.getReference (i).getFullPathName() == fullPath)
            return defaultPresetId + 1 + factoryFiles.size() + i;

    return 0;
}

int PresetMenu::step (int baseId, int delta) const noexcept
{
    // Example with 5 items: step (5, +1) gives 1 and step (1, -1) gives 5; a delta that overshoots
    // by more than one lands on an end, not further round.
    const int numItems = getNumItems();
    const int target = baseId + delta;
    if (target > numItems)
        return 1;
    if (target < 1)
        return numItems;
    return target;
}
