// The top bar in the real editor on a real processor, with its preset folders in a temporary folder:
// the browser's items and steps, the modified mark, the file actions as a user does them, hostile states
// restored by a host, and the save-as and confirmation boxes.
#include "EditorFixture.h"

#include "dsp/common/ParameterIds.h"
#include "editor/bars/TopBarComponent.h"
#include "editor/look/GuiConstants.h"
#include "processor/StateBlock.h"
#include "../processor/StateTestSupport.h"
#include "../support/FileDialogChoice.h"
#include "../support/FileOpenCounter.h"
#include "../support/MenuChoice.h"

#include <cstring>
#include <thread>

namespace
{
using namespace torva::test;

// A host chooses a program: its action runs on the message thread once the host's next block has carried it.
void hostChoosesProgram (ZkPluginAudioProcessor& processor, int program)
{
    processor.setCurrentProgram (program);
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    processor.handleAsyncUpdate();
}

void click (juce::Component& component)
{
    clickAt (component, component.getLocalBounds().getCentre());
}

// The editor on a preset folder holding Default; Factory A, B; User C, b (copies of real presets).
class TopBar : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        const auto installed = processor.presetFolder;
        presets = temporary.folder.getChildFile ("Presets");
        presets.createDirectory();
        installed.getChildFile ("Default.xml").copyFileTo (presets.getChildFile ("Default.xml"));
        placeFactory ("A.xml", "Jazz_Clean.xml");
        placeFactory ("B.xml", "Heavy_Crunch.xml");
        presets.getChildFile ("User").createDirectory();
        installed.getChildFile ("Factory/Modern_Metal.xml").copyFileTo (user ("C.xml"));
        installed.getChildFile ("Factory/Very_Clean.xml").copyFileTo (user ("b.xml"));
        processor.presetFolder = presets;
        processor.loadPreset (presets.getChildFile ("Default.xml"), true, true);
        ASSERT_TRUE (loadingEnds());

        openEditor();
        bar = findChild<TopBarComponent> (*editor);
        ASSERT_NE (bar, nullptr);
    }

    void placeFactory (const char* name, const char* source)
    {
        presets.getChildFile ("Factory").createDirectory();
        juce::File (processor.presetFolder.getChildFile ("Factory").getChildFile (source))
            .copyFileTo (presets.getChildFile ("Factory").getChildFile (name));
    }

    // The editor again at another size, as a host reopening it would show it.
    void reopenAt (EditorSize size)
    {
        closeEditor();
        processor.windowWidth = size.width;
        processor.windowHeight = size.height;
        openEditor();
        ASSERT_EQ (editor->getWidth(), size.width);
        bar = findChild<TopBarComponent> (*editor);
    }

    // Components in one row, left to right, apart, of one height and top, the buttons square.
    static void expectRow (const std::vector<juce::Component*>& row)
    {
        for (size_t i = 0; i < row.size(); ++i)
        {
            EXPECT_EQ (row[i]->getY(), row[0]->getY()) << describe (*row[i]);
            EXPECT_EQ (row[i]->getHeight(), row[0]->getHeight()) << describe (*row[i]);
            if (dynamic_cast<juce::Button*> (row[i]) != nullptr)
            {
                EXPECT_EQ (row[i]->getWidth(), row[i]->getHeight()) << describe (*row[i]);
            }
            if (i > 0)
            {
                EXPECT_LT (row[i - 1]->getRight(), row[i]->getX()) << describe (*row[i]);
            }
        }
    }

    juce::File user (const juce::String& name) const { return presets.getChildFile ("User").getChildFile (name); }
    juce::File factory (const juce::String& name) const { return presets.getChildFile ("Factory").getChildFile (name); }

    // The processor holds back the modified mark for a moment after each load.
    bool loadingEnds()
    {
        return waitUntil ([this] { return ! processor.isLoadingPreset.load(); });
    }

    void choose (int itemId)
    {
        bar->presetBox.setSelectedId (itemId, juce::sendNotificationSync);
        ASSERT_TRUE (loadingEnds());
    }

    // Moves a parameter away from the preset by delta (staying within 0..1).
    void nudge (const char* id, float delta)
    {
        const float now = parameterValue (id);
        setParameter (id, now + (now + delta <= 1.0f ? delta : -delta));
    }

    juce::String activeName() const
    {
        return juce::File (processor.getActivePresetPath()).getFileNameWithoutExtension();
    }

    TemporaryFolder temporary;
    juce::File presets;
    TopBarComponent* bar = nullptr;
};
} // namespace

//==============================================================================
TEST_F (TopBar, BrowserListsDefaultFactoryAndUserAndStepsAroundBothEnds)
{
    auto& box = bar->presetBox;
    const struct
    {
        int id;
        const char* text;
    } items[] = { { 1, "Default" }, { 2, "A" }, { 3, "B" }, { 4, "b" }, { 5, "C" } };
    ASSERT_EQ (box.getNumItems(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (box.getItemId (i), items[i].id);
        EXPECT_EQ (box.getItemText (i), items[i].text);
    }
    EXPECT_EQ (box.getSelectedId(), 1);

    // Previous on Default wraps to the last user preset and loads it; Next there wraps back to Default.
    click (bar->previousButton);
    runPendingMessages();
    EXPECT_EQ (box.getSelectedId(), 5);
    EXPECT_EQ (processor.getActivePresetPath(), user ("C.xml").getFullPathName());
    click (bar->nextButton);
    runPendingMessages();
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (processor.getActivePresetPath(), presets.getChildFile ("Default.xml").getFullPathName());

    click (bar->nextButton);
    runPendingMessages();
    EXPECT_EQ (processor.getActivePresetPath(), factory ("A.xml").getFullPathName());

    // With nothing selected the steps start from the last marked item (Default after construction).
    box.setSelectedId (0, juce::dontSendNotification);
    bar->lastPresetId = 1;
    click (bar->previousButton);
    runPendingMessages();
    EXPECT_EQ (box.getSelectedId(), 5);

    auto snapshot = bar->createComponentSnapshot (bar->getLocalBounds());
    saveArtefact (snapshot, "top-bar");
}

TEST_F (TopBar, AStageActionOrAHostRestoreSelectsTheNewActivePreset)
{
    // A host program change runs a stage action: slot 1 of scene 1 holds B.
    processor.assignSlotPreset ("B", 0);
    hostChoosesProgram (processor, 3);
    runPendingMessages();
    EXPECT_EQ (bar->presetBox.getSelectedId(), 3);

    // A host restores a state on its own thread naming user preset C.
    processor.loadPreset (user ("C.xml"), true, true);
    const auto block = stateOf (processor);
    processor.loadPreset (factory ("A.xml"), true, true);
    bar->stageModeChanged();
    ASSERT_EQ (bar->presetBox.getSelectedId(), 2);

    std::thread host ([&] { restore (processor, block); });
    host.join();
    runPendingMessages();
    EXPECT_EQ (bar->presetBox.getSelectedId(), 5);
    EXPECT_EQ (bar->presetBox.getText(), "C");
}

//==============================================================================
TEST_F (TopBar, ModifiedMarkFollowsTheSoundAndComesOffByIndex)
{
    auto& box = bar->presetBox;
    choose (2);
    bar->timerCallback();
    EXPECT_EQ (box.getText(), "A");

    nudge (ParamId::odTone, 0.005f);
    bar->timerCallback();
    EXPECT_EQ (box.getText(), "A") << "0.005 is no change";

    nudge (ParamId::odTone, 0.02f);
    EXPECT_TRUE (waitUntil ([&] { return box.getText() == "*A"; })) << "the bar's own timer marks it";
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (bar->lastPresetId, 2);

    choose (2); // choosing the item again reloads the stored sound
    bar->timerCallback();
    EXPECT_EQ (box.getText(), "A");
    EXPECT_EQ (box.getSelectedId(), 2);

    // The globals never mark.
    setParameter (ParamId::inputGaindB, 9.0f);
    setParameter (ParamId::outputGaindB, -9.0f);
    setParameter (ParamId::fxVisible, 3.0f);
    setParameter (ParamId::isTunerMuted, 1.0f);
    setParameter (ParamId::tunerPitch, 432.0f);
    bar->timerCallback();
    EXPECT_EQ (box.getText(), "A");
}

TEST_F (TopBar, TheMarkComesOffOnTheItemOfTheActiveFileNotTheFirstOfTheSameName)
{
    // A user preset named like a factory preset.
    factory ("A.xml").copyFileTo (user ("A.xml"));
    bar->rebuildPresetMenu();
    const int userA = 4; // Default, A, B, then User: A, b, C
    ASSERT_EQ (bar->presetBox.getItemText (3), "A");
    choose (userA);
    ASSERT_EQ (processor.getActivePresetPath(), user ("A.xml").getFullPathName());

    const float before = parameterValue (ParamId::odTone);
    nudge (ParamId::odTone, 0.05f);
    bar->timerCallback();
    ASSERT_EQ (bar->presetBox.getText(), "*A");

    setParameter (ParamId::odTone, before);
    bar->timerCallback();
    EXPECT_EQ (bar->presetBox.getSelectedId(), userA);
}

TEST_F (TopBar, PresetsWithASubFolderResponseOrMissingParametersShowNoMarkAfterLoading)
{
    const auto subCab = processor.irFolder.getChildFile ("V30").getChildFile ("x.wav");
    writeWav (subCab, unitImpulse (64));
    processor.cabinet.setImpulseResponseFile (subCab);
    ASSERT_TRUE (processor.savePreset (user ("Sub.xml")));

    juce::XmlElement sparse ("TORVA_STATE");
    auto* gain = sparse.createNewChildElement ("PARAM");
    gain->setAttribute ("id", ParamId::gain[0]);
    gain->setAttribute ("value", 0.3);
    sparse.createNewChildElement ("PARAM")->setAttribute ("id", ParamId::isDynControlOn);
    const auto block = blockOf (sparse);
    user ("Sparse.xml").replaceWithData (block.getData(), block.getSize());

    processor.cabinet.setImpulseResponseFile ({});
    bar->rebuildPresetMenu();
    for (const auto* name : { "Sub", "Sparse" })
    {
        bar->presetBox.setText (name, juce::sendNotificationSync);
        ASSERT_TRUE (loadingEnds());
        ASSERT_EQ (activeName(), name);
        bar->timerCallback();
        EXPECT_EQ (bar->presetBox.getText(), name);
    }
}

TEST_F (TopBar, TheSecondlyComparisonReadsThePresetAndItsResponseAgainOnlyWhenChangedOnDisk)
{
    // A preset naming a response of its own while another one plays: the comparison looks at both files.
    const auto named = processor.irFolder.getChildFile ("Named.wav");
    const auto preset = user ("Named.xml");
    writeWav (named, unitImpulse (64));
    processor.cabinet.setImpulseResponseFile (named);
    ASSERT_TRUE (processor.savePreset (preset));
    bar->rebuildPresetMenu();
    bar->presetBox.setText ("Named", juce::sendNotificationSync);
    ASSERT_TRUE (loadingEnds());
    processor.cabinet.setImpulseResponseFile (processor.irFolder.getChildFile ("CHP_BritClassic.wav"));

    FileOpenCounter responseReads (processor.irFolder), presetReads (preset.getParentDirectory());
    const auto ticksRead = [&] (int ticks)
    {
        for (int tick = 0; tick < ticks; ++tick)
            bar->timerCallback();
        return std::make_pair (presetReads.takeOpens (preset), responseReads.takeOpens (named));
    };
    using Reads = std::pair<int, int>; // preset file, response file

    ticksRead (1);
    EXPECT_EQ (bar->presetBox.getText(), "*Named");
    EXPECT_EQ (ticksRead (3), Reads (0, 0)) << "nothing changed on disk";

    // The response written again (as loud as before): read once more, still not the one playing.
    writeWav (named, unitImpulse (64, 0.25f));
    responseReads.takeOpens (named);
    EXPECT_EQ (ticksRead (3), Reads (0, 1));
    EXPECT_EQ (bar->presetBox.getText(), "*Named");

    // Another instance saves the preset with the response playing here: read once and compared again.
    auto xml = stateblock::readFile (preset);
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("cab_IRid", "CHP_BritClassic.wav");
    ASSERT_TRUE (preset.replaceWithData (blockOf (*xml).getData(), blockOf (*xml).getSize()));
    presetReads.takeOpens (preset);
    EXPECT_EQ (ticksRead (3), Reads (1, 0));
    EXPECT_EQ (bar->presetBox.getText(), "Named");
}

//==============================================================================
TEST_F (TopBar, SaveAsStoresUnderAPlainNameAndRefusesTheRest)
{
    processor.currentSlot = 3;
    nudge (ParamId::gain[0], 0.2f);
    const float gain = parameterValue (ParamId::gain[0]);
    auto& box = bar->saveAsBox;

    for (const auto* refused : { "../x", "a/b", "", " " })
    {
        click (bar->saveAsButton);
        ASSERT_TRUE (box.isVisible());
        EXPECT_EQ (box.nameEditor.getText(), "");
        box.nameEditor.setText (refused);
        click (box.saveButton);
        EXPECT_TRUE (box.isVisible()) << refused;
        if (juce::String (refused).isNotEmpty())
        {
            EXPECT_TRUE (box.message.isNotEmpty()) << refused;
        }
        click (box.backButton);
        EXPECT_FALSE (box.isVisible());
    }
    EXPECT_FALSE (presets.getChildFile ("x.xml").exists());
    EXPECT_FALSE (user ("a").exists());

    click (bar->saveAsButton);
    box.nameEditor.setText ("Lead");
    click (box.saveButton);
    EXPECT_FALSE (box.isVisible());
    runPendingMessages();

    const auto lead = user ("Lead.xml");
    ASSERT_TRUE (lead.existsAsFile());
    EXPECT_EQ (processor.getActivePresetPath(), lead.getFullPathName());
    EXPECT_EQ (bar->presetBox.getText(), "Lead");
    EXPECT_EQ (processor.currentSlot, 3) << "the new file is made active without clearing the stage slot";

    // The file holds the sound: loading it elsewhere gives the same value.
    ZkPluginAudioProcessor other;
    other.loadPreset (lead, true, true);
    EXPECT_FLOAT_EQ (other.parameters.getRawParameterValue (ParamId::gain[0])->load(), gain);
}

TEST_F (TopBar, SaveWritesTheActivePresetAndOnlyThePresetFolders)
{
    choose (5); // user C
    nudge (ParamId::gain[1], 0.3f);
    const float gain = parameterValue (ParamId::gain[1]);
    click (bar->saveButton);
    juce::MemoryBlock saved;
    user ("C.xml").loadFileAsData (saved);
    EXPECT_EQ (xmlOf (saved)->getChildByAttribute ("id", ParamId::gain[1])->getDoubleAttribute ("value"),
               (double) gain);

    // A host restores a state naming a preset outside the preset folders: Save asks for a name instead.
    TemporaryFolder elsewhere;
    const auto outside = elsewhere.folder.getChildFile ("Outside.xml");
    user ("C.xml").copyFileTo (outside);
    juce::MemoryBlock before;
    outside.loadFileAsData (before);
    auto state = xmlOf (stateOf (processor));
    state->setAttribute ("activePreset", outside.getFullPathName());
    restore (processor, blockOf (*state));
    ASSERT_EQ (processor.getActivePresetPath(), outside.getFullPathName());

    nudge (ParamId::gain[1], 0.3f);
    click (bar->saveButton);
    EXPECT_TRUE (bar->saveAsBox.isVisible());
    juce::MemoryBlock after;
    outside.loadFileAsData (after);
    EXPECT_EQ (after, before);
}

TEST_F (TopBar, ASaveThatCannotBeWrittenSaysSoWhereItWasAskedAndKeepsTheFile)
{
    choose (5); // user C
    nudge (ParamId::gain[1], 0.3f);
    juce::MemoryBlock before;
    ASSERT_TRUE (user ("C.xml").loadFileAsData (before));

    // Save on a full disk: the bar says so over itself, the log says so once, the file keeps the old sound.
    const auto saveLog = captureLogOutput (
        [&]
        {
        FileSizeLimit full (fullDiskBytes);
        click (bar->saveButton);
    });
    ASSERT_TRUE (bar->confirmBox.isVisible());
    EXPECT_EQ (bar->confirmBox.message, "COULD NOT SAVE \"C\"");
    EXPECT_EQ (countOf (saveLog, "Preset not saved: could not write " + user ("C.xml").getFullPathName().toStdString()),
               1)
        << saveLog;
    juce::MemoryBlock after;
    ASSERT_TRUE (user ("C.xml").loadFileAsData (after));
    EXPECT_EQ (after, before);
    bar->timerCallback();
    EXPECT_EQ (bar->presetBox.getText(), "*C") << "the sound still differs from the file";
    saveArtefact (bar->createComponentSnapshot (bar->getLocalBounds()), "top-bar-could-not-save");

    // The box offers Save as, which says the same in its own box when that write fails too.
    EXPECT_EQ (bar->confirmBox.confirmButton.getButtonText(), "SAVE AS");
    click (bar->confirmBox.confirmButton);
    EXPECT_FALSE (bar->confirmBox.isVisible());
    ASSERT_TRUE (bar->saveAsBox.isVisible());
    bar->saveAsBox.nameEditor.setText ("Lead");
    const auto saveAsLog = captureLogOutput (
        [&]
        {
        FileSizeLimit full (fullDiskBytes);
        click (bar->saveAsBox.saveButton);
    });
    EXPECT_TRUE (bar->saveAsBox.isVisible());
    EXPECT_EQ (bar->saveAsBox.message, "COULD NOT SAVE");
    EXPECT_EQ (countOf (saveAsLog, "Preset not saved"), 1) << saveAsLog;
    EXPECT_FALSE (user ("Lead.xml").exists());

    // With room again, the same Save writes the sound and the mark goes.
    click (bar->saveAsBox.backButton);
    click (bar->saveButton);
    EXPECT_FALSE (bar->confirmBox.isVisible());
    bar->timerCallback();
    EXPECT_EQ (bar->presetBox.getText(), "C");
}

TEST_F (TopBar, DeleteRemovesThePresetTheBoxNamedEvenAfterAProgramChange)
{
    click (bar->deleteButton);
    EXPECT_FALSE (bar->confirmBox.isVisible()) << "Default is never deleted";

    choose (5); // user C
    click (bar->deleteButton);
    ASSERT_TRUE (bar->confirmBox.isVisible());
    EXPECT_EQ (bar->confirmBox.message, "DELETE PRESET \"C\" ?");
    auto snapshot = bar->createComponentSnapshot (bar->getLocalBounds());
    saveArtefact (snapshot, "top-bar-confirm-delete");

    // A program change makes B active while the box is open.
    processor.assignSlotPreset ("B", 0);
    hostChoosesProgram (processor, 3);
    runPendingMessages();
    ASSERT_EQ (processor.getActivePresetPath(), factory ("B.xml").getFullPathName());

    click (bar->confirmBox.confirmButton);
    EXPECT_FALSE (bar->confirmBox.isVisible());
    EXPECT_FALSE (user ("C.xml").exists());
    EXPECT_TRUE (factory ("B.xml").existsAsFile());
    EXPECT_EQ (bar->presetBox.getNumItems(), 4);
    EXPECT_EQ (bar->presetBox.getSelectedId(), 3) << "B stays selected";

    // BACK deletes nothing.
    choose (4);
    click (bar->deleteButton);
    click (bar->confirmBox.backButton);
    EXPECT_TRUE (user ("b.xml").existsAsFile());
}

TEST_F (TopBar, ImportGivesEveryFileItsOwnName)
{
    TemporaryFolder one, two;
    factory ("A.xml").copyFileTo (one.folder.getChildFile ("Lead.xml"));
    factory ("B.xml").copyFileTo (two.folder.getChildFile ("Lead.xml"));

    bar->importPresets ({ one.folder.getChildFile ("Lead.xml"), two.folder.getChildFile ("Lead.xml") });
    EXPECT_TRUE (user ("Lead.xml").existsAsFile());
    EXPECT_TRUE (user ("Lead_1.xml").existsAsFile());
    EXPECT_EQ (user ("Lead.xml").getSize(), factory ("A.xml").getSize());
    EXPECT_EQ (user ("Lead_1.xml").getSize(), factory ("B.xml").getSize());
    EXPECT_EQ (bar->lastImportFolder, one.folder.getFullPathName());
    EXPECT_EQ (bar->presetBox.getNumItems(), 7);

    // One file chosen: copied and loaded; a file already in the user folder: loaded where it lies.
    bar->importPresets ({ one.folder.getChildFile ("Lead.xml") });
    EXPECT_EQ (processor.getActivePresetPath(), user ("Lead_1_2.xml").getFullPathName());
    EXPECT_EQ (bar->presetBox.getText(), "Lead_1_2");
    bar->importPresets ({ user ("b.xml") });
    EXPECT_EQ (processor.getActivePresetPath(), user ("b.xml").getFullPathName());
    EXPECT_FALSE (user ("b_1.xml").exists());

    // Cancelled: nothing chosen.
    bar->importPresets ({});
    EXPECT_EQ (bar->lastImportFolder, "");
}

// Search copies only what reads as a preset and says in the bar what it left out; a preset that cannot be read
// never becomes active, whether Search or the box asked for it: the bar says so there, and the preset before it
// stays with its name, its sound and its mark.
TEST_F (TopBar, SearchAndTheBoxTakeOnlyFilesThatReadAsPresets)
{
    juce::MemoryBlock preset;
    ASSERT_TRUE (factory ("A.xml").loadFileAsData (preset));
    auto otherRoot = xmlOf (preset);
    otherRoot->setTagName ("OTHER_STATE");
    const auto text = [] (const char* t) { return juce::MemoryBlock (t, std::strlen (t)); };

    // C is active and edited: what follows must leave it so.
    choose (5);
    nudge (ParamId::gain[1], 0.3f);
    const float edited = parameterValue (ParamId::gain[1]);
    bar->timerCallback();
    ASSERT_EQ (bar->presetBox.getText(), "*C");
    const auto expectCStays = [&]
    {
        EXPECT_EQ (processor.getActivePresetPath(), user ("C.xml").getFullPathName());
        EXPECT_EQ (bar->presetBox.getText(), "*C");
        EXPECT_EQ (parameterValue (ParamId::gain[1]), edited);
    };

    // One file at a time through the Search button and its dialog, as a user picks it.
    TemporaryFolder source;
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* barSays; // null: copied and loaded
    } files[] = {
        { "Broken", text ("a text file, not a preset"), "NOT A PRESET \"BROKEN\"" },
        { "Wrong Root", blockOf (*otherRoot), "NOT A PRESET \"WRONG ROOT\"" },
        { "Empty", {}, "NOT A PRESET \"EMPTY\"" },
        { "Lead", preset, nullptr },
    };
    for (const auto& f : files)
    {
        SCOPED_TRACE (f.name);
        const auto name = juce::String (f.name) + ".xml";
        const auto file = source.folder.getChildFile (name);
        ASSERT_TRUE (f.bytes.isEmpty() ? file.create().wasOk()
                                       : file.replaceWithData (f.bytes.getData(), f.bytes.getSize()));
        click (bar->importButton);
        ASSERT_TRUE (chooseInFileDialog (source.folder, name, "Open"));
        ASSERT_TRUE (waitUntil ([&] { return bar->confirmBox.isVisible() || user (name).exists(); }));

        if (f.barSays != nullptr)
        {
            EXPECT_EQ (bar->confirmBox.message, f.barSays);
            EXPECT_FALSE (bar->confirmBox.confirmButton.isVisible()) << "only BACK";
            EXPECT_FALSE (user (name).exists());
            expectCStays();
            click (bar->confirmBox.backButton);
            EXPECT_FALSE (bar->confirmBox.isVisible());
            continue;
        }
        EXPECT_FALSE (bar->confirmBox.isVisible());
        juce::MemoryBlock copied;
        ASSERT_TRUE (user (name).loadFileAsData (copied));
        EXPECT_EQ (copied, f.bytes);
        EXPECT_EQ (processor.getActivePresetPath(), user (name).getFullPathName());
        EXPECT_EQ (bar->presetBox.getText(), "Lead");
    }

    // A preset among refused files: it alone is copied (not loaded: more than one file was chosen).
    ASSERT_TRUE (loadingEnds());
    bar->importPresets ({ source.folder.getChildFile ("Broken.xml"), source.folder.getChildFile ("Lead.xml"),
                          source.folder.getChildFile ("Empty.xml"), juce::File ("/dev/zero") });
    EXPECT_EQ (bar->confirmBox.message, "NOT PRESETS \"BROKEN, EMPTY, ZERO\"");
    EXPECT_TRUE (user ("Lead_1.xml").existsAsFile());
    EXPECT_FALSE (user ("Broken.xml").exists());
    EXPECT_EQ (processor.getActivePresetPath(), user ("Lead.xml").getFullPathName());
    click (bar->confirmBox.backButton);

    // A preset whose copy cannot be written (a full disk): nothing of it is left, and the bar says so.
    const auto userFiles = [this] { return presets.getChildFile ("User").getNumberOfChildFiles (juce::File::findFiles); };
    const int filesBefore = userFiles();
    {
        FileSizeLimit full (fullDiskBytes);
        bar->importPresets ({ source.folder.getChildFile ("Lead.xml") });
    }
    EXPECT_EQ (bar->confirmBox.message, "COULD NOT IMPORT \"LEAD\"");
    EXPECT_EQ (userFiles(), filesBefore);
    EXPECT_EQ (processor.getActivePresetPath(), user ("Lead.xml").getFullPathName());
    click (bar->confirmBox.backButton);

    // A file in the user folder that is no preset (as an older Search copied them): chosen in the box, it is
    // not loaded and the bar says so; Lead stays, edited, and Next goes on past the file.
    ASSERT_TRUE (user ("Broken.xml").replaceWithText ("a text file, not a preset"));
    bar->rebuildPresetMenu();
    bar->stageModeChanged(); // selects the active item again, as after any rebuild
    nudge (ParamId::gain[1], 0.3f);
    const float leadEdited = parameterValue (ParamId::gain[1]);
    bar->timerCallback();
    ASSERT_EQ (bar->presetBox.getText(), "*Lead");
    ASSERT_TRUE (chooseFromMenu (bar->presetBox, { "User", "Broken" }));
    ASSERT_TRUE (waitUntil ([&] { return bar->confirmBox.isVisible(); }));
    EXPECT_EQ (bar->confirmBox.message, "COULD NOT LOAD \"BROKEN\"");
    EXPECT_EQ (processor.getActivePresetPath(), user ("Lead.xml").getFullPathName());
    EXPECT_EQ (bar->presetBox.getText(), "*Lead");
    EXPECT_EQ (parameterValue (ParamId::gain[1]), leadEdited);
    click (bar->confirmBox.backButton);

    // Search on that file where it lies says the same.
    bar->importPresets ({ user ("Broken.xml") });
    EXPECT_EQ (bar->confirmBox.message, "COULD NOT LOAD \"BROKEN\"");
    EXPECT_EQ (processor.getActivePresetPath(), user ("Lead.xml").getFullPathName());
    click (bar->confirmBox.backButton);

    // User folder: b, Broken, C, Lead, Lead_1: Next after Broken is C.
    ASSERT_TRUE (chooseFromMenu (bar->presetBox, { "User", "Broken" }));
    ASSERT_TRUE (waitUntil ([&] { return bar->confirmBox.isVisible(); }));
    click (bar->confirmBox.backButton);
    click (bar->nextButton);
    EXPECT_TRUE (waitUntil ([&] { return processor.getActivePresetPath() == user ("C.xml").getFullPathName(); }));
}

//==============================================================================
TEST_F (TopBar, AHostileActivePresetShowsNoMarkAndIsNeverWritten)
{
    // 100 MB on paper, nothing on disk.
    const auto makeHuge = [] (const juce::File& file)
    {
        juce::FileOutputStream out (file);
        out.truncate();
        out.setPosition (100 * 1024 * 1024);
        return out.openedOk() && out.writeByte (0);
    };
    const auto huge = temporary.folder.getChildFile ("Huge.xml");
    ASSERT_TRUE (makeHuge (huge));

    // Neither a device nor an oversized file is made active by a restore: the preset before them stays.
    const auto before = processor.getActivePresetPath();
    const auto restoreNaming = [this] (const juce::String& path)
    {
        auto state = xmlOf (stateOf (processor));
        state->setAttribute ("activePreset", path);
        restore (processor, blockOf (*state));
        runPendingMessages();
    };
    for (const auto& path : { juce::String ("/dev/zero"), huge.getFullPathName() })
    {
        restoreNaming (path);
        EXPECT_EQ (processor.getActivePresetPath(), before) << path;
    }

    // A preset outside the preset folders that grows on disk once it is active: no mark, never written.
    const auto outside = temporary.folder.getChildFile ("Outside.xml");
    ASSERT_TRUE (presets.getChildFile ("Default.xml").copyFileTo (outside));
    restoreNaming (outside.getFullPathName());
    ASSERT_EQ (processor.getActivePresetPath(), outside.getFullPathName());
    ASSERT_TRUE (makeHuge (outside));

    bar->timerCallback();
    EXPECT_EQ (bar->presetBox.getSelectedId(), 0);
    click (bar->saveButton);
    EXPECT_TRUE (bar->saveAsBox.isVisible()) << "never written";
    click (bar->saveAsBox.backButton);
    EXPECT_EQ (outside.getSize(), 100 * 1024 * 1024 + 1);
    EXPECT_EQ (huge.getSize(), 100 * 1024 * 1024 + 1);
}

//==============================================================================
TEST (DialogBoxes, ButtonsAndTheCoverOfBothBoxes)
{
    ConfirmComponent confirm;
    confirm.setBounds (0, 0, 400, 80);
    SaveAsComponent saveAs;
    saveAs.setBounds (0, 0, 400, 80);

    // The field's own dark background, and the box's nearly opaque cover over what lies behind it.
    const auto image = saveAs.createComponentSnapshot (saveAs.getLocalBounds());
    const auto field = saveAs.nameEditor.getBounds();
    EXPECT_EQ (image.getPixelAt (field.getX() + 4, field.getCentreY()).getARGB(), 0xFF0F0F0Fu);
    EXPECT_EQ (image.getPixelAt (field.getX() / 2, field.getCentreY()).getAlpha(), 0xF7);
    saveArtefact (image, "save-as-box");

    int saves = 0;
    saveAs.onSave = [&]
    {
        ++saves;
        return true;
    };
    saveAs.setVisible (true);
    saveAs.saveButton.triggerClick();
    runPendingMessages();
    EXPECT_EQ (saves, 0) << "an empty field does nothing";
    EXPECT_TRUE (saveAs.isVisible());

    saveAs.nameEditor.setText (" ");
    saveAs.nameEditor.onReturnKey();
    EXPECT_EQ (saves, 1);
    EXPECT_FALSE (saveAs.isVisible());

    int confirms = 0;
    confirm.onConfirm = [&] { ++confirms; };
    confirm.setVisible (true);
    confirm.backButton.triggerClick();
    runPendingMessages();
    EXPECT_EQ (confirms, 0);
    EXPECT_FALSE (confirm.isVisible());
}

TEST_F (TopBar, TheBoxesCoverTheBarAndKeepTheLayoutRulesAtEverySize)
{
    for (const auto size : editorSizes)
    {
        SCOPED_TRACE (std::to_string (size.width) + " x " + std::to_string (size.height));
        reopenAt (size);
        choose (5); // user C, which may be deleted
        for (auto* box : std::initializer_list<juce::Component*> { &bar->saveAsBox, &bar->confirmBox })
        {
            if (box == &bar->saveAsBox)
                bar->showSaveAs();
            else
                bar->askToDeleteActivePreset();
            ASSERT_TRUE (box->isVisible());
            EXPECT_EQ (box->getBounds(), bar->getLocalBounds());
            expectLayoutRules (*box);
            box->setVisible (false);
        }
        // The name is typed in a font the field holds.
        EXPECT_LE (bar->saveAsBox.nameFont.getHeight(), (float) bar->saveAsBox.nameEditor.getHeight());
    }
}

TEST_F (TopBar, ButtonsLineUpInTheirRowsAtEverySizeAndCallTheEditor)
{
    for (const bool standalone : { false, true })
    {
        processor.setStandaloneOverrideForTesting (standalone);
        for (const auto size : editorSizes)
        {
            SCOPED_TRACE ((standalone ? "standalone " : "plug-in ") + std::to_string (size.width));
            reopenAt (size);

            // The browser: its buttons around the preset box, which sits in the middle of the bar.
            expectRow ({ &bar->saveAsButton, &bar->saveButton, &bar->previousButton, &bar->presetBox, &bar->nextButton,
                         &bar->deleteButton, &bar->importButton });
            EXPECT_NEAR (bar->presetBox.getBounds().getCentreX(), bar->getWidth() / 2, 1);

            // The panel buttons in the top-right corner, as far from the right edge as from the top, the
            // audio-settings button (standalone only) next to the user guide, and the stage-mode button under
            // the whole row.
            std::vector<juce::Component*> panelButtons { &bar->dynamicControlButton, &bar->inputModeButton };
            if (standalone)
                panelButtons.push_back (&bar->audioSettingsButton);
            panelButtons.push_back (&bar->userManualButton);
            expectRow (panelButtons);
            EXPECT_EQ (bar->getWidth() - bar->userManualButton.getRight(), bar->userManualButton.getY());
            EXPECT_EQ (bar->stageModeButton.getX(), panelButtons.front()->getX());
            EXPECT_EQ (bar->stageModeButton.getRight(), panelButtons.back()->getRight());
            EXPECT_GT (bar->stageModeButton.getY(), panelButtons.front()->getBottom());

            EXPECT_EQ (bar->audioSettingsButton.isVisible(), standalone);
            EXPECT_FALSE (bar->exportButton.isVisible());
        }
    }
    processor.setStandaloneOverrideForTesting (false);
    reopenAt (editorSizes[1]);

    int dynamicControl = 0, stageMode = 0;
    bar->onShowDynamicControl = [&] { ++dynamicControl; };
    bar->onShowStageMode = [&] { ++stageMode; };
    click (bar->dynamicControlButton);
    click (bar->stageModeButton);
    EXPECT_EQ (dynamicControl, 1);
    EXPECT_EQ (stageMode, 1);

    // The input-mode button cycles mono, mix, stereo and shows the mode's tooltip.
    processor.inputMode = 0;
    for (const auto* tooltip : { "Input Mix", "Input Stereo", "Input Mono" })
    {
        click (bar->inputModeButton);
        (void) bar->createComponentSnapshot (bar->getLocalBounds());
        EXPECT_EQ (bar->inputModeButton.getTooltip(), tooltip);
    }
    EXPECT_EQ (processor.inputMode.load(), 0);

    // In the standalone program the audio-settings button calls the editor.
    int audioSettings = 0;
    processor.setStandaloneOverrideForTesting (true);
    TopBarComponent standaloneBar (processor);
    standaloneBar.setBounds (bar->getBounds());
    standaloneBar.onShowAudioSettings = [&] { ++audioSettings; };
    standaloneBar.audioSettingsButton.triggerClick();
    runPendingMessages();
    EXPECT_EQ (audioSettings, 1);
    processor.setStandaloneOverrideForTesting (false);
}
