// A user's files through the real editor: Save as and the IR deletions ask before a file goes, names a list
// would never show or a file system cannot hold are refused, the IR arrows pass over responses the cabinet
// cannot use, and an IR import copies only what the list shows, in the background, from a dialog that opens
// somewhere real. Files are compared byte for byte before and after.
#include "EditorFixture.h"

#include "dsp/common/ParameterIds.h"
#include "editor/bars/TopBarComponent.h"
#include "editor/cards/CabComponent.h"
#include "../processor/StateTestSupport.h"
#include "../support/AudioFileBytes.h"

#include <cstring>

namespace
{
using namespace torva::test;

void click (juce::Component& component)
{
    clickAt (component, component.getLocalBounds().getCentre());
}

// The whole content: compared before and after, it shows whether a file was written.
juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock content;
    file.loadFileAsData (content);
    return content;
}

// The shown pop-up menu item with this text inside the component, pressed as a screen reader presses it.
bool pressShownMenuItem (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        auto* handler = child->getAccessibilityHandler();
        if (handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem
            && handler->getTitle() == text)
            return handler->getActions().invoke (juce::AccessibilityActionType::press);
        if (pressShownMenuItem (*child, text))
            return true;
    }
    return false;
}

// The first component of the type at any depth inside the parent that meets the condition, or null.
template <typename ComponentType>
ComponentType* findDescendant (
    juce::Component& parent, const std::function<bool (ComponentType&)>& matches = [] (ComponentType&) { return true; })
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<ComponentType*> (child); found != nullptr && matches (*found))
            return found;
        if (auto* found = findDescendant (*child, matches))
            return found;
    }
    return nullptr;
}

class UserFiles : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
        bar = findChild<TopBarComponent> (*editor);
        card = findChild<CabComponent> (*editor);
        ASSERT_NE (bar, nullptr);
        ASSERT_NE (card, nullptr);
    }

    juce::File user (const juce::String& name) const
    {
        return processor.presetFolder.getChildFile ("User").getChildFile (name);
    }
    juce::File ir (const juce::String& relative) const { return processor.irFolder.getChildFile (relative); }
    juce::File currentIr() const { return processor.cabinet.getImpulseResponseFile(); }

    // Moves a parameter so the sound differs from every file saved before.
    void nudgeGain()
    {
        const float now = parameterValue (ParamId::gain[0]);
        setParameter (ParamId::gain[0], now < 0.5f ? now + 0.3f : now - 0.3f);
    }

    void typeSaveAsName (const juce::String& name)
    {
        click (bar->saveAsButton);
        bar->saveAsBox.nameEditor.setText (name);
        click (bar->saveAsBox.saveButton);
        runPendingMessages();
    }

    // The card's confirmation box, null while the card has none.
    ConfirmComponent* cardQuestion() const { return findChild<ConfirmComponent> (*card); }

    void chooseFromManageMenu (const juce::String& item)
    {
        click (card->manageButton);
        // The menu opens inside the card.
        ASSERT_TRUE (waitUntil ([&] { return pressShownMenuItem (*card, item); })) << item;
        runPendingMessages();
    }

    juce::StringArray listedIrs() const
    {
        juce::StringArray names;
        for (const auto& file : card->irList.getFiles())
            names.add (file.getRelativePathFrom (processor.irFolder));
        return names;
    }

    // The names in a folder, sorted, as one text.
    juce::String entriesOf (const juce::File& folder) const
    {
        juce::StringArray names;
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (entry.getFileName());
        names.sort (true);
        return names.joinIntoString (", ");
    }

    TopBarComponent* bar = nullptr;
    CabComponent* card = nullptr;
};
} // namespace

//==============================================================================
TEST_F (UserFiles, SaveAsAsksBeforeReplacingAUserPresetAndWritesNothingOnBack)
{
    // A user preset of its own name, and one named like a factory preset; none named like Very_Clean.
    user ("Very_Clean.xml").deleteFile();
    processor.presetFolder.getChildFile ("Factory/Jazz_Clean.xml").copyFileTo (user ("Jazz_Clean.xml"));
    ASSERT_TRUE (processor.savePreset (user ("Mine.xml")));
    const auto factoryBefore = contentOf (processor.presetFolder.getChildFile ("Factory/Jazz_Clean.xml"));

    for (const auto* name : { "Mine", "Jazz_Clean" })
    {
        const auto file = user (juce::String (name) + ".xml");
        const auto before = contentOf (file);
        const auto activeBefore = processor.getActivePresetPath();
        nudgeGain();

        typeSaveAsName (name);
        ASSERT_TRUE (bar->confirmBox.isVisible()) << name;
        EXPECT_EQ (bar->confirmBox.message, "OVERWRITE PRESET \"" + juce::String (name).toUpperCase() + "\" ?");
        saveArtefact (bar->createComponentSnapshot (bar->getLocalBounds()), "top-bar-confirm-overwrite");

        click (bar->confirmBox.backButton);
        runPendingMessages();
        EXPECT_FALSE (bar->confirmBox.isVisible());
        EXPECT_EQ (contentOf (file), before) << name << ": nothing written on BACK";
        EXPECT_EQ (processor.getActivePresetPath(), activeBefore);
        EXPECT_TRUE (bar->saveAsBox.isVisible()) << "back to the name, to choose another";

        click (bar->saveAsBox.saveButton);
        ASSERT_TRUE (bar->confirmBox.isVisible());
        click (bar->confirmBox.confirmButton);
        runPendingMessages();
        EXPECT_NE (contentOf (file), before) << name;
        EXPECT_FALSE (bar->saveAsBox.isVisible());
        EXPECT_EQ (processor.getActivePresetPath(), file.getFullPathName());
        EXPECT_EQ (bar->presetBox.getText(), name);
    }
    EXPECT_EQ (contentOf (processor.presetFolder.getChildFile ("Factory/Jazz_Clean.xml")), factoryBefore);

    // A name only the factory uses replaces nothing: saved at once into User.
    typeSaveAsName ("Very_Clean");
    EXPECT_FALSE (bar->confirmBox.isVisible());
    EXPECT_FALSE (bar->saveAsBox.isVisible());
    EXPECT_TRUE (user ("Very_Clean.xml").existsAsFile());
}

TEST_F (UserFiles, SaveAsRefusesNamesTheListWouldHideOrTheFileSystemCannotHold)
{
    const auto twoByteLetter = juce::String::charToString ((juce::juce_wchar) 0xE9); // two bytes in UTF-8
    const struct
    {
        juce::String name;
        bool saved;
    } cases[] = {
        { ".Lead", false },
        { ".", false },
        { juce::String::repeatedString ("L", 240), true }, // 244 bytes with its suffix
        { juce::String::repeatedString ("L", 251), true }, // 255
        { juce::String::repeatedString ("L", 252), false },
        { juce::String::repeatedString (twoByteLetter, 125), true }, // 254
        { juce::String::repeatedString (twoByteLetter, 126), false },
    };

    for (const auto& row : cases)
    {
        const auto file = user (row.name + ".xml");
        file.deleteFile();
        typeSaveAsName (row.name);
        if (row.saved)
        {
            EXPECT_FALSE (bar->saveAsBox.isVisible()) << row.name.length();
            EXPECT_TRUE (file.existsAsFile()) << row.name.length();
            EXPECT_EQ (bar->presetBox.getText(), row.name) << "listed and selected";
            continue;
        }

        EXPECT_TRUE (bar->saveAsBox.isVisible()) << row.name;
        EXPECT_TRUE (bar->saveAsBox.message.isNotEmpty()) << row.name;
        if (row.name.getNumBytesAsUTF8() > 250)
        {
            EXPECT_EQ (bar->saveAsBox.message, "NAME TOO LONG");
        }
        EXPECT_FALSE (file.exists()) << row.name;
        click (bar->saveAsBox.backButton);
    }

    // Nothing hidden was left in the user folder either.
    for (const auto& entry :
         user ("x").getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
        ADD_FAILURE() << entry.getFullPathName();
}

//==============================================================================
TEST_F (UserFiles, DeleteIrAndDeleteFolderAskFirstNamingWhatGoes)
{
    for (int i = 0; i < 14; ++i)
        writeWav (ir ("Cab Pack/Take " + juce::String (i) + ".wav"), unitImpulse (32));
    writeWav (ir ("Solo.wav"), unitImpulse (32));
    card->rebuildIrList();

    const struct
    {
        const char* current;
        const char* menuItem;
        const char* named;
        const char* gone;
    } cases[] = {
        { "Cab Pack/Take 3.wav", "Delete Folder", "\"CAB PACK\"", "Cab Pack" },
        { "Solo.wav", "Delete IR", "\"SOLO\"", "Solo.wav" },
    };

    for (const auto& row : cases)
    {
        processor.cabinet.setImpulseResponseFile (ir (row.current));
        const int listed = card->irList.getNumItems();

        chooseFromManageMenu (row.menuItem);
        auto* question = cardQuestion();
        ASSERT_NE (question, nullptr);
        ASSERT_TRUE (question->isVisible()) << row.menuItem;
        EXPECT_TRUE (question->message.contains (row.named)) << question->message;
        EXPECT_TRUE (ir (row.gone).exists()) << "nothing goes before the answer";

        // The question covers the card; its buttons lie inside it, apart.
        EXPECT_EQ (question->getBounds(), card->getLocalBounds());
        EXPECT_TRUE (card->getLocalBounds().contains (question->confirmButton.getBounds()));
        EXPECT_TRUE (card->getLocalBounds().contains (question->backButton.getBounds()));
        EXPECT_FALSE (question->confirmButton.getBounds().intersects (question->backButton.getBounds()));
        saveArtefact (card->createComponentSnapshot (card->getLocalBounds()), "cab-card-confirm-delete");

        click (question->backButton);
        runPendingMessages();
        EXPECT_FALSE (question->isVisible());
        EXPECT_TRUE (ir (row.gone).exists()) << row.menuItem << ": nothing deleted on BACK";
        EXPECT_EQ (currentIr(), ir (row.current));
        EXPECT_EQ (card->irList.getNumItems(), listed);

        chooseFromManageMenu (row.menuItem);
        click (question->confirmButton);
        runPendingMessages();
        EXPECT_FALSE (ir (row.gone).exists()) << row.menuItem;
        EXPECT_EQ (currentIr(), processor.cabinet.getDefaultImpulseResponseFile());
        EXPECT_EQ (card->irBox.getSelectedId(), card->findCurrentIrId());
    }
    EXPECT_TRUE (processor.cabinet.getDefaultImpulseResponseFile().existsAsFile());
}

//==============================================================================
TEST_F (UserFiles, IrArrowsStepPastAResponseTheCabinetCannotUseAndSaySoOnce)
{
    // Three responses in a row, the middle one unreadable.
    writeWav (ir ("Stepping/A.wav"), unitImpulse (32));
    writeTextFile (ir ("Stepping/B.wav"), "RIFF, but no audio in it");
    writeWav (ir ("Stepping/C.wav"), unitImpulse (32));
    card->rebuildIrList();
    processor.cabinet.setImpulseResponseFile (ir ("Stepping/A.wav"));
    ASSERT_TRUE (waitUntil ([&] { return card->irBox.getText() == "A"; })) << card->irBox.getText();

    const auto log = captureLogOutput (
        [&]
        {
        click (card->nextButton);
        EXPECT_TRUE (waitUntil ([&] { return currentIr() == ir ("Stepping/C.wav"); })) << currentIr().getFullPathName();
        EXPECT_EQ (card->irBox.getText(), "C");

        click (card->previousButton);
        EXPECT_TRUE (waitUntil ([&] { return currentIr() == ir ("Stepping/A.wav"); })) << currentIr().getFullPathName();
        EXPECT_EQ (card->irBox.getText(), "A");
    });

    const auto bPath = ir ("Stepping/B.wav").getFullPathName().toStdString();
    size_t mentions = 0;
    for (auto at = log.find (bPath); at != std::string::npos; at = log.find (bPath, at + 1))
        ++mentions;
    EXPECT_EQ (mentions, 1u) << log;
}

//==============================================================================
TEST_F (UserFiles, FolderImportCopiesOnlyTheResponsesTheListShows)
{
    TemporaryFolder source;
    const auto cabs = source.folder.getChildFile ("Imported Cabs");
    writeWav (cabs.getChildFile ("one.wav"), unitImpulse (16));
    writeWav (cabs.getChildFile ("TWO.WAV"), unitImpulse (16));
    writeWav (cabs.getChildFile ("Deeper/three.wav"), unitImpulse (16));
    writeWav (cabs.getChildFile (".hidden.wav"), unitImpulse (16));
    writeTextFile (cabs.getChildFile ("readme.txt"), "notes");
    writeTextFile (cabs.getChildFile ("presets.xml"), juce::String::repeatedString ("<x/>", 1 << 18));
    const auto presetsOnly = source.folder.getChildFile ("Presets only");
    writeTextFile (presetsOnly.getChildFile ("Lead.xml"), "<x/>");

    const auto before = entriesOf (processor.irFolder);
    card->importIr (presetsOnly);
    card->importIr (cabs);
    ASSERT_TRUE (waitUntil ([&] { return listedIrs().contains ("Imported Cabs/one.wav"); }));

    EXPECT_EQ (entriesOf (ir ("Imported Cabs")), "one.wav, TWO.WAV");
    EXPECT_EQ (contentOf (ir ("Imported Cabs/one.wav")), contentOf (cabs.getChildFile ("one.wav")));
    ir ("Imported Cabs").deleteRecursively();
    EXPECT_EQ (entriesOf (processor.irFolder), before) << "a folder without responses brings nothing";
}

TEST_F (UserFiles, ALargeImportLeavesTheEditorFreeAndStopsWhenTheEditorCloses)
{
    TemporaryFolder source;
    const auto big = source.folder.getChildFile ("Big.wav");
    {
        // A usable response of 64 MB, mostly a hole in the file: 16 channels of 2^21 frames at 384 kHz.
        constexpr int numFrames = 1 << 21, dataSize = 16 * 2 * numFrames;
        auto header = wavBytes (16, 1);
        auto* bytes = static_cast<char*> (header.getData());
        // RIFF size at 4, rate at 24, bytes per second at 28, data size at 40; little-endian like the machine.
        const auto put = [bytes] (int offset, int value) { std::memcpy (bytes + offset, &value, 4); };
        put (4, 36 + dataSize);
        put (24, 384000);
        put (28, 384000 * 32);
        put (40, dataSize);
        juce::FileOutputStream out (big);
        ASSERT_TRUE (out.openedOk());
        out.write (header.getData(), 44 + 2);
        out.setPosition (44 + dataSize - 1);
        out.writeByte (0);
    }
    const auto size = big.getSize();
    for (const auto& earlier : processor.irFolder.findChildFiles (juce::File::findFiles, false, "Big*"))
        earlier.deleteFile();
    card->rebuildIrList();

    // The click returns before the copy is done; the list takes the file when the worker hands it back.
    card->importIr (big);
    EXPECT_FALSE (listedIrs().contains ("Big.wav"));
    ASSERT_TRUE (waitUntil ([&] { return listedIrs().contains ("Big.wav"); }));
    EXPECT_EQ (ir ("Big.wav").getSize(), size);

    // Closing the editor in the middle of a copy stops it: no half file, nothing hidden left behind.
    card->importIr (big);
    closeEditor();
    runPendingMessages();
    for (const auto& entry : processor.irFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
    {
        EXPECT_FALSE (entry.getFileName().startsWithChar ('.')) << entry.getFullPathName();
        if (entry.getFileName().startsWith ("Big"))
        {
            EXPECT_EQ (entry.getSize(), size) << entry.getFullPathName();
        }
    }
}

TEST_F (UserFiles, TheIrImportDialogOpensInAFolderThatExists)
{
    // A home without a Desktop folder.
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    desktop.deleteRecursively();
    ASSERT_FALSE (desktop.exists());
    TemporaryFolder source;
    writeWav (source.folder.getChildFile ("Picked in the dialog.wav"), unitImpulse (16));

    chooseFromManageMenu ("Import IRs");
    juce::FileChooserDialogBox* dialog = nullptr;
    ASSERT_TRUE (waitUntil (
        [&]
        {
        auto& windows = juce::Desktop::getInstance();
        for (int i = 0; i < windows.getNumComponents() && dialog == nullptr; ++i)
            dialog = dynamic_cast<juce::FileChooserDialogBox*> (windows.getComponent (i));
        return dialog != nullptr;
    }));

    auto* browser = findDescendant<juce::FileBrowserComponent> (*dialog);
    auto* fileName = browser != nullptr ? findDescendant<juce::TextEditor> (*browser) : nullptr;
    ASSERT_NE (fileName, nullptr);
    EXPECT_TRUE (browser->getRoot().isDirectory()) << browser->getRoot().getFullPathName();
    EXPECT_EQ (fileName->getText(), "") << "nothing missing offered as the choice";

    // The user goes to the folder, picks the file and opens it: it is imported.
    auto* open = findDescendant<juce::TextButton> (*dialog,
                                                   [] (juce::TextButton& b) { return b.getButtonText() == "Open"; });
    ASSERT_NE (open, nullptr);
    browser->setRoot (source.folder);
    ASSERT_TRUE (waitUntil (
        [&]
        {
        browser->setFileName ("Picked in the dialog.wav"); // takes once the folder's listing is read
        return open->isEnabled();
    }));
    click (*open);
    EXPECT_TRUE (waitUntil ([&] { return listedIrs().contains ("Picked in the dialog.wav"); }));
    EXPECT_EQ (card->lastImportFolder, source.folder.getFullPathName());
}
