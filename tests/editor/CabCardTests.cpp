// The cabinet card in the real editor: its list with sub-folders, stepping, import of a file and of a
// folder, deletions that never reach outside the IR folder, and a current response outside the list that
// is kept through all of it.
#include "EditorFixture.h"
#include "MessageTestSupport.h"

#include "dsp/common/ParameterIds.h"
#include "editor/cards/CabComponent.h"
#include "editor/look/GuiConstants.h"
#include "../processor/StateTestSupport.h"
#include "../support/AudioFileBytes.h"
#include "../support/ChildProcessRunner.h"
#include "../support/FileOpenCounter.h"

namespace
{
using namespace torva::test;

class CabCard : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        writeWav (ir ("b.wav"), unitImpulse (32));
        writeWav (ir ("A.WAV"), unitImpulse (32));
        writeWav (ir ("V30/x.wav"), unitImpulse (32));
        writeWav (ir ("v20/y.wav"), unitImpulse (32));
        ir ("Empty").createDirectory();
        writeWav (outside.folder.getChildFile ("Mine.wav"), unitImpulse (32));

        openEditor();
        card = findChild<CabComponent> (*editor);
        ASSERT_NE (card, nullptr);
    }

    juce::File ir (const juce::String& relative) const { return processor.irFolder.getChildFile (relative); }
    juce::File current() const { return processor.cabinet.getImpulseResponseFile(); }

    juce::StringArray listedNames() const
    {
        juce::StringArray names;
        for (const auto& file : card->irList.getFiles())
            names.add (file.getRelativePathFrom (processor.irFolder));
        return names;
    }

    TemporaryFolder outside;
    CabComponent* card = nullptr;
};
} // namespace

TEST_F (CabCard, ListsSubFoldersAndStepsAroundBothEnds)
{
    const juce::StringArray expected { "A.WAV",
                                       "b.wav",
                                       "CHP_AmericanClassic.wav",
                                       "CHP_AmericanModern.wav",
                                       "CHP_BritClassic.wav",
                                       "CHP_TweedClassic.wav",
                                       "CHP_VocsClassic.wav",
                                       "v20/y.wav",
                                       "V30/x.wav" };
    EXPECT_EQ (listedNames(), expected);
    EXPECT_EQ (card->irBox.getNumItems(), expected.size());
    EXPECT_EQ (card->irBox.getSelectedId(), card->findCurrentIrId());
    EXPECT_GT (card->findCurrentIrId(), 0);

    // Next from the last item (inside the sub-menu V30) wraps to the first and the cabinet follows.
    processor.cabinet.setImpulseResponseFile (ir ("V30/x.wav"));
    EXPECT_TRUE (waitUntil ([&] { return card->irBox.getSelectedId() == 9; })) << card->irBox.getSelectedId();
    clickAt (card->nextButton, card->nextButton.getLocalBounds().getCentre());
    EXPECT_TRUE (waitUntil ([&] { return current() == ir ("A.WAV"); })) << current().getFullPathName();
    EXPECT_EQ (card->irBox.getSelectedId(), 1);
    clickAt (card->previousButton, card->previousButton.getLocalBounds().getCentre());
    EXPECT_TRUE (waitUntil ([&] { return current() == ir ("V30/x.wav"); })) << current().getFullPathName();

    saveArtefact (card->createComponentSnapshot (card->getLocalBounds()), "cab-card");
}

TEST_F (CabCard, TheArrowsReadEachResponseOnceUntilItChangesOnDisk)
{
    processor.cabinet.setImpulseResponseFile (ir ("A.WAV"));
    ASSERT_TRUE (waitUntil ([&] { return card->irBox.getSelectedId() == 1; }));
    FileOpenCounter reads (processor.irFolder);
    const auto step = [&] (juce::Button& arrow, const juce::File& expected)
    {
        clickAt (arrow, arrow.getLocalBounds().getCentre());
        return waitUntil ([&] { return current() == expected && card->irBox.getSelectedId() == card->findCurrentIrId(); });
    };

    ASSERT_TRUE (step (card->nextButton, ir ("b.wav")));
    EXPECT_EQ (reads.takeOpens (ir ("b.wav")), 1) << "checked once on the way to the cabinet";
    ASSERT_TRUE (step (card->previousButton, ir ("A.WAV")));
    ASSERT_TRUE (step (card->nextButton, ir ("b.wav")));
    EXPECT_EQ (reads.takeOpens (ir ("b.wav")), 0) << "unchanged since";
    EXPECT_EQ (reads.takeOpens (ir ("A.WAV")), 0);

    // Written again, now silent: read once more, found unusable and passed over.
    writeWav (ir ("b.wav"), std::vector<float> (32, 0.0f));
    reads.takeOpens (ir ("b.wav"));
    ASSERT_TRUE (step (card->previousButton, ir ("A.WAV")));
    ASSERT_TRUE (step (card->nextButton, ir ("CHP_AmericanClassic.wav")));
    EXPECT_EQ (reads.takeOpens (ir ("b.wav")), 1);
}

TEST_F (CabCard, ImportsAFileAndAFolderAndKeepsAResponseOutsideTheList)
{
    processor.cabinet.setImpulseResponseFile (outside.folder.getChildFile ("Mine.wav"));
    runPendingMessages();
    ASSERT_EQ (current(), outside.folder.getChildFile ("Mine.wav"));
    EXPECT_EQ (card->irBox.getSelectedId(), 0);

    TemporaryFolder source;
    writeWav (source.folder.getChildFile ("Clean.WAV"), unitImpulse (16));
    writeWav (source.folder.getChildFile ("Cabs.old/one.wav"), unitImpulse (16));

    card->importIr (source.folder.getChildFile ("Clean.WAV"));
    card->importIr (source.folder.getChildFile ("Cabs.old"));
    // The copies run in the background.
    EXPECT_TRUE (waitUntil ([&] { return listedNames().contains ("Cabs/one.wav"); }));
    EXPECT_TRUE (listedNames().contains ("Clean.WAV"));
    EXPECT_TRUE (listedNames().contains ("Cabs/one.wav"));
    EXPECT_EQ (card->lastImportFolder, source.folder.getChildFile ("Cabs.old").getFullPathName());
    EXPECT_EQ (current(), outside.folder.getChildFile ("Mine.wav")) << "never falls back to the default by itself";

    // The IR folder's ancestors are refused: nothing is copied into the folder itself.
    const int listed = card->irList.getNumItems();
    card->importIr (processor.irFolder.getParentDirectory());
    card->importIr (processor.irFolder);
    runPendingMessages();
    EXPECT_EQ (card->irList.getNumItems(), listed);
    EXPECT_FALSE (ir ("TORVA").exists());
    EXPECT_FALSE (ir ("IRs").exists());
}

// A listed response whose header claims 2,881 channels: JUCE's reader would read it for ever. Next passes
// over it and choosing it in the box is refused, the response in use staying. Run in a child process with
// an alarm, so a hang fails the test instead of holding up the run.
TEST_F (CabCard, ArrowsAndTheBoxPassOverAFileThatWouldStallTheReader)
{
    // The child starts afresh: a fork of a process with the plug-in's threads may inherit a held lock.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    ASSERT_TRUE (writeBytes (ir ("Wide.wav"), wavBytes (stallingChannelCount, 1)));
    card->rebuildIrList();
    const int wideId = card->irList.findId (ir ("Wide.wav"));
    ASSERT_GT (wideId, 1);
    const auto before = card->irList.getFile (wideId - 1);
    processor.cabinet.setImpulseResponseFile (before);
    runPendingMessages();
    ASSERT_EQ (card->irBox.getSelectedId(), wideId - 1);

    EXPECT_EXIT (
        {
            endThisProcessAfter (60);
            card->nextButton.onClick();
            const bool passedOver = card->irBox.getSelectedId() == wideId + 1;
            card->irBox.setSelectedId (wideId, juce::sendNotificationSync);
            const bool refused = current() == before && card->irBox.getSelectedId() == wideId - 1;
            std::_Exit (passedOver && refused ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

// A folder import tells what it copied and, one line each, what it refused and why.
TEST_F (CabCard, AnImportSaysWhatItRefusedAndWhy)
{
    TemporaryFolder source;
    const auto folder = source.folder.getChildFile ("Mixed");
    writeWav (folder.getChildFile ("Good.wav"), unitImpulse (16));
    ASSERT_TRUE (writeBytes (folder.getChildFile ("Wide.wav"), wavBytes (stallingChannelCount, 1)));
    writeTextFile (folder.getChildFile ("readme.txt"), "notes");

    const auto log = captureLogOutput (
        [&]
        {
        card->importIr (folder);
        ASSERT_TRUE (waitUntil ([&] { return listedNames().contains ("Mixed/Good.wav"); }));
    });
    const auto from = folder.getFullPathName().toStdString();
    EXPECT_NE (log.find ("Not imported from " + from + ": Wide.wav: its header claims 2881 channels"), std::string::npos)
        << log;
    EXPECT_NE (log.find ("Imported 1 impulse responses from " + from
                         + "; 1 refused; 1 other entries are no .wav files"),
               std::string::npos)
        << log;
    EXPECT_FALSE (listedNames().contains ("Mixed/Wide.wav"));
}

TEST_F (CabCard, AnImportThatAWriteStopsSaysSoOnTheCard)
{
    TemporaryFolder source;
    const auto folder = source.folder.getChildFile ("Big");
    writeWav (folder.getChildFile ("Long.wav"), unitImpulse (8192)); // larger than the full disk takes
    {
        FileSizeLimit full (fullDiskBytes);
        const auto log = captureLogOutput (
            [&]
            {
            card->importIr (folder);
            ASSERT_TRUE (waitUntil ([&] { return card->confirmBox.isVisible(); }));
        });
        EXPECT_NE (log.find ("Import from " + folder.getFullPathName().toStdString() + " stopped"), std::string::npos)
            << log;
    }
    EXPECT_EQ (card->confirmBox.message, "COULD NOT IMPORT \"BIG\"");
    EXPECT_FALSE (card->confirmBox.confirmButton.isVisible()); // nothing to confirm: BACK only
    EXPECT_FALSE (listedNames().contains ("Big/Long.wav"));
    clickAt (card->confirmBox.backButton, card->confirmBox.backButton.getLocalBounds().getCentre());
    EXPECT_FALSE (card->confirmBox.isVisible());
}

// An import that left anything out says so on the card, where it was asked for, as a failed write does: how
// many responses came in and that others were refused, or why nothing came in. An import that took everything
// says nothing. The message shows whole on the card at every size.
TEST_F (CabCard, AnImportThatLeftFilesOutSaysSoOnTheCard)
{
    TemporaryFolder source;
    const auto unusable = wavBytes (stallingChannelCount, 1);
    const auto cabs = source.folder.getChildFile ("Cabs"); // 7 responses, 2 usable
    for (int i = 0; i < 7; ++i)
    {
        const auto file = cabs.getChildFile ("r" + juce::String (i) + ".wav");
        if (i < 2)
            writeWav (file, unitImpulse (16));
        else
            ASSERT_TRUE (writeBytes (file, unusable));
    }
    const auto broken = source.folder.getChildFile ("Broken.wav");
    ASSERT_TRUE (writeBytes (broken, unusable));
    const auto bad = source.folder.getChildFile ("Bad");
    ASSERT_TRUE (writeBytes (bad.getChildFile ("x.wav"), unusable));
    const auto docs = source.folder.getChildFile ("Docs");
    writeTextFile (docs.getChildFile ("readme.txt"), "notes");
    const auto fine = source.folder.getChildFile ("Fine");
    writeWav (fine.getChildFile ("one.wav"), unitImpulse (16));

    struct Case
    {
        juce::File chosen;
        juce::String message;  // empty: no message
        juce::String imported; // what the list shows afterwards, if anything
    };
    const Case cases[] = { { cabs, "IMPORTED 2, REFUSED 5", "Cabs/r1.wav" },
                           { broken, "REFUSED \"BROKEN.WAV\"", {} },
                           { bad, "REFUSED \"BAD\"", {} },
                           { docs, "NO WAV FILE IN \"DOCS\"", {} },
                           { fine, {}, "Fine/one.wav" } };
    auto& box = card->confirmBox;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen.getFileName());
        const int listed = card->irList.getNumItems();
        card->importIr (c.chosen);
        ASSERT_TRUE (waitUntil ([&] { return box.isVisible() || card->irList.getNumItems() != listed; }));
        runPendingMessages();
        EXPECT_EQ (box.isVisible() ? box.message : juce::String(), c.message);
        if (c.imported.isNotEmpty())
            EXPECT_TRUE (listedNames().contains (c.imported));
        else
            EXPECT_EQ (card->irList.getNumItems(), listed);
        if (! box.isVisible())
            continue;

        EXPECT_FALSE (box.confirmButton.isVisible()); // nothing to confirm: BACK only
        EXPECT_EQ (box.getBounds(), card->getLocalBounds());
        expectMessageShownWhole (box);
        clickAt (box.backButton, box.backButton.getLocalBounds().getCentre());
        EXPECT_FALSE (box.isVisible());
    }

    // The longest message, at every size of the editor.
    card->importIr (cabs);
    ASSERT_TRUE (waitUntil ([&] { return box.isVisible(); }));
    for (const auto size : editorSizes)
    {
        SCOPED_TRACE (std::to_string (size.width) + " x " + std::to_string (size.height));
        editor->setSize (size.width, size.height);
        EXPECT_EQ (box.getBounds(), card->getLocalBounds());
        expectMessageShownWhole (box);
        saveArtefact (editor->createComponentSnapshot (card->getBounds()),
                      "cab-import-refused-" + juce::String (size.width));
    }
}

TEST_F (CabCard, DeletionsStayInsideTheIrFolder)
{
    // A response outside the folder: neither menu item touches it, and it stays current.
    const auto mine = outside.folder.getChildFile ("Mine.wav");
    processor.cabinet.setImpulseResponseFile (mine);
    card->menuItemChosen (CabComponent::deleteIrItem);
    card->menuItemChosen (CabComponent::deleteFolderItem);
    runPendingMessages();
    EXPECT_TRUE (mine.existsAsFile());
    EXPECT_TRUE (outside.folder.isDirectory());
    EXPECT_EQ (current(), mine);

    // The default response and the IR folder itself are never deleted.
    processor.cabinet.setImpulseResponseFile (processor.cabinet.getDefaultImpulseResponseFile());
    card->menuItemChosen (CabComponent::deleteIrItem);
    card->menuItemChosen (CabComponent::deleteFolderItem);
    EXPECT_TRUE (processor.cabinet.getDefaultImpulseResponseFile().existsAsFile());
    EXPECT_TRUE (ir ("b.wav").existsAsFile());

    // A file inside: deleted once confirmed, and the default becomes current and selected.
    processor.cabinet.setImpulseResponseFile (ir ("b.wav"));
    card->menuItemChosen (CabComponent::deleteIrItem);
    clickAt (card->confirmBox.confirmButton, card->confirmBox.confirmButton.getLocalBounds().getCentre());
    runPendingMessages();
    EXPECT_FALSE (ir ("b.wav").exists());
    EXPECT_EQ (current(), processor.cabinet.getDefaultImpulseResponseFile());
    EXPECT_EQ (card->irBox.getSelectedId(), card->findCurrentIrId());
    EXPECT_GT (card->irBox.getSelectedId(), 0);

    // A sub-folder: deleted with its content.
    processor.cabinet.setImpulseResponseFile (ir ("V30/x.wav"));
    card->menuItemChosen (CabComponent::deleteFolderItem);
    clickAt (card->confirmBox.confirmButton, card->confirmBox.confirmButton.getLocalBounds().getCentre());
    EXPECT_FALSE (ir ("V30").exists());
    EXPECT_FALSE (listedNames().contains ("V30/x.wav"));
}

TEST_F (CabCard, MenuAndCallbacksOutliveNoCard)
{
    card->showManageMenu();
    runPendingMessages();
    closeEditor();
    juce::PopupMenu::dismissAllActiveMenus();
    runPendingMessages();

    // The cabinet's change callback no longer reaches the card.
    processor.cabinet.setImpulseResponseFile (ir ("b.wav"));
    runPendingMessages();
    EXPECT_EQ (current(), ir ("b.wav"));
}

TEST_F (CabCard, SwitchedOffTheCardGreysItsControls)
{
    setParameter (ParamId::isCabOn, 0.0f);
    card->repaint();
    (void) card->createComponentSnapshot (card->getLocalBounds());
    EXPECT_EQ (card->irBox.findColour (juce::ComboBox::textColourId), gui::inactiveColour);
    EXPECT_EQ (card->nextButton.findColour (juce::TextButton::textColourOffId), gui::baseColour);

    setParameter (ParamId::isCabOn, 1.0f);
    const auto image = card->createComponentSnapshot (card->getLocalBounds());
    EXPECT_EQ (card->irBox.findColour (juce::ComboBox::textColourId), gui::textColour);
    EXPECT_EQ (card->nextButton.findColour (juce::TextButton::textColourOffId), gui::textColour);
    EXPECT_EQ (card->cabGlyphArea,
               juce::Rectangle<int> ((int) ((card->getWidth() - 0.5f * card->getHeight()) * 0.5f),
                                     (int) ((0.78f * card->getHeight() - 0.5f * card->getHeight()) * 0.98f),
                                     (int) (0.5f * card->getHeight()), (int) (0.5f * card->getHeight())));
    saveArtefact (image, "cab-card-on");
}
