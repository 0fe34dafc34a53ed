// The stage-mode screen and its bindings table on a real processor: outside control over UDP and MIDI,
// slot switches, names typed in place, slot presets, learning.
#include <gtest/gtest.h>

#include "editor/look/GuiConstants.h"
#include "editor/screens/StageModeComponent.h"
#include "PanelTestSupport.h"
#include "../processor/StateTestSupport.h"
#include "../support/MenuChoice.h"

#include <juce_osc/juce_osc.h>

#include <memory>

using namespace torva::test;

namespace
{
const juce::Colour slotColour { 0xFF228CDB };
const juce::Colour screenColour { 0xFF313132 };

class StageModeScreen : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ignoreXErrors(); }

    StageModeScreen()
    {
        useScreen (1920, 1440);
        writeDefaultStageModeFile();
        processor = std::make_unique<ZkPluginAudioProcessor>();
        processor->prepareToPlay (48000.0, 256);
        screen = std::make_unique<StageModeComponent> (*processor);
        screen->setBounds (0, 0, 1000, 600);
        window.setBounds (0, 0, 1000, 600);
        window.addChildComponent (*screen);
        showOnDesktop (window);
        screen->showStageMode();
    }

    ~StageModeScreen() override
    {
        window.removeFromDesktop();
        screen.reset();
        processor.reset();
        writeDefaultStageModeFile();
    }

    juce::File factoryPreset (const char* name) const
    {
        return processor->presetFolder.getChildFile ("Factory").getChildFile (juce::String (name) + ".xml");
    }

    // Below the slot's header, left of the box's centred text: the panel's own colour.
    juce::Colour panelPixel (const juce::Image& snapshot, int slot) const
    {
        const auto area = screen->getSlotArea (slot);
        const auto header = screen->getSlotHeaderArea (slot);
        return snapshot.getPixelAt ((int) (area.getX() + area.getWidth() * 0.1f), (int) header.getBottom() + 5);
    }

    // The current slot's panel in full colour, the others faded, and only the current switch on.
    void expectSlotShown (int current)
    {
        const auto snapshot = screen->createComponentSnapshot (screen->getLocalBounds());
        const auto faded = screenColour.overlaidWith (slotColour.withAlpha ((juce::uint8) 0x59));
        for (int slot = 0; slot < StageModeComponent::numSlots; ++slot)
        {
            SCOPED_TRACE ("slot " + std::to_string (slot + 1));
            EXPECT_EQ (screen->slotButtons[(size_t) slot].getToggleState(), slot == current);
            const auto pixel = panelPixel (snapshot, slot);
            EXPECT_TRUE (isNear (pixel, slot == current ? slotColour : faded)) << pixel.toDisplayString (true);
        }
    }

    std::unique_ptr<ZkPluginAudioProcessor> processor;
    juce::Component window; // stands for the editor the screen lies in
    std::unique_ptr<StageModeComponent> screen;
};

// The box's text fits where the box draws it, unsqueezed.
bool fitsItsBox (juce::ComboBox& box)
{
    const auto font = box.getLookAndFeel().getComboBoxFont (box);
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return font.getStringWidthFloat (box.getText())
                   <= (float) label->getBorderSize().subtractedFrom (label->getLocalBounds()).getWidth();
    return false;
}

// The message in the warning colour, in a font that keeps it clear of the controls over the label's ends.
bool showsWarning (const juce::Label& label, int coveredAtEachEnd)
{
    return label.findColour (juce::Label::textColourId) == gui::warningTextColour
           && label.getFont().getStringWidthFloat (label.getText())
                  <= (float) (label.getWidth() - 2 * coveredAtEachEnd);
}

bool showsNotSaved (const juce::Label& label, int coveredAtEachEnd)
{
    return label.getText() == "COULD NOT SAVE" && showsWarning (label, coveredAtEachEnd);
}
} // namespace

TEST_F (StageModeScreen, FollowsOscAndMidiFromOutside)
{
    const auto labelArea = screen->sceneLabel.getBounds().reduced (screen->getWidth() / 4, 0);
    const auto sceneNamePixels = [&]
    { return screen->createComponentSnapshot (labelArea).convertedToFormat (juce::Image::ARGB); };
    const auto scene1 = sceneNamePixels();
    EXPECT_EQ (screen->sceneLabel.getText(), "SCENE 1");
    expectSlotShown (-1);

    // Program change 5 is slot 3; in scene 1 that holds the factory preset Jazz_Clean.
    sendProgramChangeThroughProcessBlock (*processor, 5);
    ASSERT_TRUE (pumpUntil ([&] { return processor->currentSlot == 2; }));
    expectSlotShown (2);
    EXPECT_EQ (processor->getActivePresetPath(), factoryPreset ("Jazz_Clean").getFullPathName());

    if (! processor->isOscConnected())
        GTEST_SKIP() << stageModePortHeldMessage;
    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", stageModeOscPort));
    ASSERT_TRUE (sender.send ("/TORVA/next_scene"));
    ASSERT_TRUE (pumpUntil ([&] { return processor->currentScene == 1; }));
    EXPECT_EQ (screen->sceneLabel.getText(), "SCENE 2");
    expectSlotShown (-1);
    const auto scene2 = sceneNamePixels();
    bool namePainted = false, nameChanged = false;
    for (int y = 0; y < scene2.getHeight(); ++y)
        for (int x = 0; x < scene2.getWidth(); ++x)
        {
            namePainted = namePainted || isNear (scene2.getPixelAt (x, y), juce::Colour (0xFFEBEBEB), 40);
            nameChanged = nameChanged || scene2.getPixelAt (x, y) != scene1.getPixelAt (x, y);
        }
    EXPECT_TRUE (namePainted);
    EXPECT_TRUE (nameChanged);

    // Scene 2 has no presets by default: give slot 3 one, then select it from outside.
    auto& box = screen->slotBoxes[2];
    box.setSelectedId (screen->getPresetItemId ("Modern_Metal"), juce::sendNotificationSync);
    ASSERT_TRUE (sender.send ("/TORVA/slot_3"));
    ASSERT_TRUE (pumpUntil ([&] { return processor->currentSlot == 2; }));
    expectSlotShown (2);
    EXPECT_EQ (processor->getActivePresetPath(), factoryPreset ("Modern_Metal").getFullPathName());
    EXPECT_EQ (box.getText(), "Modern_Metal");

    saveArtefact (screen->createComponentSnapshot (screen->getLocalBounds()), "stage-mode-screen");
}

// Whatever chooses a slot, it lights only once its preset has loaded. A missing preset or a file that is no
// preset leaves the current slot and the sound, and the slot's box says so in the warning colour.
TEST_F (StageModeScreen, ASlotWhosePresetCannotLoadStaysDarkAndSaysSo)
{
    if (! processor->isOscConnected())
        GTEST_SKIP() << stageModePortHeldMessage;
    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", stageModeOscPort));

    const auto user = processor->presetFolder.getChildFile ("User");
    ASSERT_TRUE (user.createDirectory());
    const auto good = user.getChildFile ("Stage Good.xml");
    const auto broken = user.getChildFile ("Broken.xml");
    ASSERT_TRUE (good.replaceWithData (BinaryData::Jazz_Clean_xml, (size_t) BinaryData::Jazz_Clean_xmlSize));
    ASSERT_TRUE (broken.replaceWithText ("a text file, not a preset"));
    screen->showStageMode();

    const auto gain = [&] { return processor->parameters.getRawParameterValue ("gain_1")->load(); };
    const auto hostBlock = [&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    };

    // Slot 6 answers to program change 8, "/TORVA/slot_6" and host program 8 (action 7).
    constexpr int slot = 5;
    auto& box = screen->slotBoxes[(size_t) slot];
    const struct
    {
        const char* what;
        std::function<void()> choose;
    } paths[] = {
        { "the slot's switch", [&] { clickOn (screen->slotButtons[(size_t) slot]); } },
        { "a MIDI program change", [&] { sendProgramChangeThroughProcessBlock (*processor, 8); } },
        { "OSC over UDP", [&] { ASSERT_TRUE (sender.send ("/TORVA/slot_6", 1)); } },
        { "a host program",
          [&]
          {
        processor->setCurrentProgram (0); // "Default", so that program 8 is a change each time
        hostBlock();
        processor->setCurrentProgram (8);
        hostBlock();
    } },
    };
    const struct
    {
        const char* what;
        const char* presetName;
        bool loads;
    } presets[] = {
        { "a preset", "Stage Good", true },
        { "a missing preset", "Stage Gone", false },
        { "a file that is not a preset", "Broken", false },
    };

    for (const auto& preset : presets)
        for (const auto& path : paths)
        {
            SCOPED_TRACE (std::string (preset.what) + " chosen by " + path.what);
            // Slot 1 plays Funky_Clean, with the gain turned where no preset here has it.
            ASSERT_TRUE (processor->loadSceneSlot (0));
            processor->parameters.getParameter ("gain_1")->setValueNotifyingHost (0.123f);
            const float gainBefore = gain();
            const auto activeBefore = processor->getActivePresetPath();
            ASSERT_TRUE (processor->assignSlotPreset (preset.presetName, slot));
            screen->stageModeChanged();

            path.choose();

            if (preset.loads)
            {
                ASSERT_TRUE (pumpUntil ([&] { return processor->currentSlot == slot; }));
                EXPECT_EQ (processor->getActivePresetPath(), good.getFullPathName());
                EXPECT_NE (gain(), gainBefore);
                expectSlotShown (slot);
                EXPECT_EQ (box.getText(), preset.presetName);
                EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), gui::textColour);
                continue;
            }

            ASSERT_TRUE (pumpUntil ([&] { return box.getText().startsWith ("COULD NOT LOAD"); })) << box.getText();
            runPendingMessages();
            EXPECT_EQ (processor->currentSlot, 0);
            EXPECT_EQ (processor->getActivePresetPath(), activeBefore);
            EXPECT_EQ (gain(), gainBefore);
            expectSlotShown (0);
            EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), gui::warningTextColour);
            EXPECT_TRUE (fitsItsBox (box)) << box.getText();
        }

    // Where the box has room, it names the preset; the next change shows the stored choice again.
    processor->assignSlotPreset ("Broken", slot);
    window.setSize (1900, 600);
    screen->setBounds (0, 0, 1900, 600);
    EXPECT_FALSE (processor->loadSceneSlot (slot));
    EXPECT_EQ (box.getText(), "COULD NOT LOAD \"BROKEN\"");
    EXPECT_TRUE (fitsItsBox (box));
    saveArtefact (screen->createComponentSnapshot (screen->getLocalBounds()), "stage-mode-could-not-load");
    clickOn (screen->slotButtons[1]);
    EXPECT_EQ (processor->currentSlot, 1);
    EXPECT_EQ (box.getText(), ""); // "Select a preset...": no file of that name reads as a preset
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_NE (box.findColour (juce::ComboBox::textColourId), gui::warningTextColour);

    // A step past the scene's end onto a slot that cannot load: the scene stays, and its name says so.
    processor->currentScene = 1;
    processor->assignSlotPreset ("Broken", 0);
    processor->currentScene = 0;
    ASSERT_TRUE (processor->assignSlotPreset ({}, slot));
    ASSERT_TRUE (processor->loadSceneSlot (slot));
    ASSERT_TRUE (sender.send ("/TORVA/next_slot"));
    ASSERT_TRUE (pumpUntil ([&] { return screen->sceneLabel.getText().startsWith ("COULD NOT LOAD"); }));
    EXPECT_EQ (processor->currentScene, 0);
    EXPECT_EQ (processor->currentSlot, slot);
    EXPECT_TRUE (showsWarning (screen->sceneLabel, screen->previousSceneButton.getRight()));

    good.deleteFile();
    broken.deleteFile();
}

TEST_F (StageModeScreen, ClickingTheCurrentSlotSwitchesItOffWithoutLoading)
{
    clickOn (screen->slotButtons[2]);
    ASSERT_EQ (processor->currentSlot, 2);
    expectSlotShown (2);
    const auto active = processor->getActivePresetPath();

    // Another preset stored for the slot meanwhile must not load when the slot goes off.
    processor->assignSlotPreset ("Modern_Metal", 2);
    clickOn (screen->slotButtons[2]);
    EXPECT_EQ (processor->currentSlot, -1);
    expectSlotShown (-1);
    EXPECT_EQ (processor->getActivePresetPath(), active);

    // Another slot's switch moves the selection there.
    clickOn (screen->slotButtons[1]);
    clickOn (screen->slotButtons[4]);
    EXPECT_EQ (processor->currentSlot, 4);
    expectSlotShown (4);
}

TEST_F (StageModeScreen, NamesAndPresetsAreStoredOnlyWhenEdited)
{
    // Typed in place: "lead" is stored as LEAD, in memory and in the file on disk.
    auto& label = screen->sceneLabel;
    clickOn (label);
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr) << "one click opens the name for editing";
    editor->setText ("lead");
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    runPendingMessages(); // the editor hands its return key on asynchronously
    EXPECT_EQ (label.getText(), "LEAD");
    EXPECT_EQ (sceneOnDisk (1).getProperty ("name", {}).toString(), "LEAD");

    clickOn (screen->slotLabels[1]);
    ASSERT_NE (screen->slotLabels[1].getCurrentTextEditor(), nullptr);
    screen->slotLabels[1].getCurrentTextEditor()->setText ("Solo");
    screen->slotLabels[1].hideEditor (false); // focus moving away keeps the edit
    EXPECT_EQ (sceneOnDisk (1).getProperty ("slot_2_name", {}).toString(), "SOLO");

    // A preset chosen for a slot is stored by name and not loaded.
    const auto active = processor->getActivePresetPath();
    screen->slotBoxes[3].setSelectedId (screen->getPresetItemId ("Jazz_Clean"), juce::sendNotificationSync);
    screen->slotBoxes[4].setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (sceneOnDisk (1).getProperty ("slot_4_preset", {}).toString(), "Jazz_Clean");
    EXPECT_EQ (sceneOnDisk (1).getProperty ("slot_5_preset", {}).toString(), "Default");
    EXPECT_EQ (processor->getActivePresetPath(), active);
    EXPECT_EQ (processor->currentSlot, -1);

    // Showing the screen again (twice) re-reads everything and writes nothing: the deleted file stays away.
    ASSERT_TRUE (stageModeFileOnDisk().deleteFile());
    for (int showing = 0; showing < 2; ++showing)
    {
        screen->showStageMode();
        runPendingMessages();
    }
    EXPECT_FALSE (stageModeFileOnDisk().exists());
    EXPECT_EQ (screen->slotBoxes[3].getText(), "Jazz_Clean");
    EXPECT_EQ (screen->slotBoxes[4].getText(), "Default");
    EXPECT_EQ (screen->slotLabels[1].getText(), "SOLO");
}

TEST_F (StageModeScreen, AnEditTheFileCannotTakeIsShownAsNotSavedWhereItWasMade)
{
    const auto intact = stageModeFileOnDisk().loadFileAsString();
    const float nameHeight = screen->sceneLabel.getFont().getHeight();
    const auto onFullDisk = [] (const std::function<void()>& edit)
    {
        return captureLogOutput (
            [&]
            {
            FileSizeLimit full (fullDiskBytes);
            edit();
        });
    };

    // Each name typed or preset chosen says in its own place that the file could not take it.
    const auto sceneLog = onFullDisk ([&] { typeInto (screen->sceneLabel, "verse"); });
    EXPECT_TRUE (showsNotSaved (screen->sceneLabel, screen->previousSceneButton.getRight()))
        << screen->sceneLabel.getText();
    EXPECT_EQ (countOf (sceneLog, "Stage-mode change not saved"), 1) << sceneLog;
    saveArtefact (screen->createComponentSnapshot (screen->getLocalBounds()), "stage-mode-not-saved");

    onFullDisk ([&] { typeInto (screen->slotLabels[1], "solo"); });
    EXPECT_TRUE (showsNotSaved (screen->slotLabels[1], screen->slotButtons[1].getRight() - screen->slotLabels[1].getX()))
        << screen->slotLabels[1].getText();
    EXPECT_EQ (screen->sceneLabel.getText(), "SCENE 1") << "the earlier message gave way to the stored name";

    auto& box = screen->slotBoxes[3];
    onFullDisk ([&] { ASSERT_TRUE (chooseFromMenu (box, { "Factory", "Jazz_Clean" })); });
    EXPECT_EQ (box.getText(), "COULD NOT SAVE");
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), gui::warningTextColour);

    // Nothing of it reached the file or the processor's data.
    EXPECT_EQ (stageModeFileOnDisk().loadFileAsString(), intact);
    EXPECT_EQ (processor->stageModeData.getProperty ("scenes", {}).getProperty ("scene_1", {}).getProperty ("name", {}),
               juce::var ("SCENE 1"));

    // The next action shows the stored texts again.
    clickOn (screen->nextSceneButton);
    clickOn (screen->previousSceneButton);
    EXPECT_EQ (screen->sceneLabel.getText(), "SCENE 1");
    EXPECT_EQ (screen->sceneLabel.findColour (juce::Label::textColourId), gui::textColour);
    EXPECT_EQ (screen->sceneLabel.getFont().getHeight(), nameHeight);
    EXPECT_EQ (screen->slotLabels[1].getText(), "SLOT 2");
    EXPECT_EQ (box.getText(), "Hard_Rock_Rhythm");

    // A learnt message the file cannot take reads NOT SAVED in its row, and the binding stays as stored.
    constexpr int tunerRow = 10;
    auto& bindings = screen->bindingsTable;
    clickOn (screen->settingsButton);
    const auto learnCell = screen->getLocalArea (
        &bindings.table, bindings.table.getCellPosition (StageModeSettingsComponent::learnColumn, tunerRow, true));
    clickAt (*screen, learnCell.getCentre());
    ASSERT_EQ (processor->midiLearnIndex, tunerRow);
    const auto learnLog = onFullDisk (
        [&]
        {
        sendProgramChangeThroughProcessBlock (*processor, 5);
        ASSERT_TRUE (pumpUntil ([&] { return processor->midiLearnIndex == -1; }));
    });
    EXPECT_EQ (countOf (learnLog, "Stage-mode change not saved"), 1) << learnLog;
    EXPECT_EQ (bindings.getCellText (tunerRow, StageModeSettingsComponent::learnColumn), "NOT SAVED");
    EXPECT_EQ (bindings.layoutCell (tunerRow, StageModeSettingsComponent::learnColumn, 100, 20).colour,
               gui::warningTextColour);
    EXPECT_EQ (bindings.getCellText (tunerRow, StageModeSettingsComponent::midiColumn), "PC 11");
    EXPECT_EQ (stageModeFileOnDisk().loadFileAsString(), intact);
    saveArtefact (screen->createComponentSnapshot (screen->getLocalBounds()), "stage-mode-learn-not-saved");

    // The next click on the table ends the message.
    clickAt (*screen, learnCell.getCentre());
    EXPECT_EQ (bindings.getCellText (tunerRow, StageModeSettingsComponent::learnColumn), "LEARNING");
    clickAt (*screen, learnCell.getCentre());
    EXPECT_EQ (bindings.getCellText (tunerRow, StageModeSettingsComponent::learnColumn), "LEARN");
}

TEST_F (StageModeScreen, TwoInstancesOnOneDataFolderKeepAndShowEachOthersNames)
{
    // A second track of the same project with its own screen, both open at once (one window below the
    // other, shown here as one, so that typing in either keeps the keyboard focus).
    ZkPluginAudioProcessor otherProcessor;
    StageModeComponent otherScreen (otherProcessor);
    window.setSize (1000, 1200);
    otherScreen.setBounds (0, 600, 1000, 600);
    window.addChildComponent (otherScreen);
    otherScreen.showStageMode();

    typeInto (screen->sceneLabel, "intro");
    clickOn (otherScreen.nextSceneButton);
    typeInto (otherScreen.sceneLabel, "verse");
    EXPECT_EQ (sceneOnDisk (1).getProperty ("name", {}).toString(), "INTRO");
    EXPECT_EQ (sceneOnDisk (2).getProperty ("name", {}).toString(), "VERSE");

    // An edit on the first screen takes in what the file holds: the other's scene name shows there too.
    typeInto (screen->slotLabels[0], "clean");
    clickOn (screen->nextSceneButton);
    EXPECT_EQ (screen->sceneLabel.getText(), "VERSE");
    EXPECT_EQ (sceneOnDisk (1).getProperty ("slot_1_name", {}).toString(), "CLEAN");
    EXPECT_EQ (sceneOnDisk (2).getProperty ("name", {}).toString(), "VERSE");

    window.removeChildComponent (&otherScreen);
}

TEST_F (StageModeScreen, SlotBoxesListFactoryThenUserPresets)
{
    const auto user = processor->presetFolder.getChildFile ("User");
    user.createDirectory();
    const auto twin = user.getChildFile ("Jazz_Clean.xml"); // named like a factory preset
    const auto own = user.getChildFile ("aaa Mine.XML");
    const auto broken = user.getChildFile ("Broken.xml"); // put there by hand: a slot could never load it
    twin.replaceWithData (BinaryData::Jazz_Clean_xml, (size_t) BinaryData::Jazz_Clean_xmlSize);
    own.replaceWithData (BinaryData::Jazz_Clean_xml, (size_t) BinaryData::Jazz_Clean_xmlSize);
    broken.replaceWithText ("a text file, not a preset");
    screen->showStageMode();

    auto factory = processor->presetFolder.getChildFile ("Factory").findChildFiles (juce::File::findFiles, false,
                                                                                    "*.xml");
    factory.sort();
    const int numFactory = factory.size();
    ASSERT_GT (numFactory, 0);

    EXPECT_EQ (screen->getPresetItemId ("Default"), 1);
    // A name in both folders is the factory preset.
    EXPECT_EQ (screen->getPresetItemId ("Jazz_Clean"), factory.indexOf (factoryPreset ("Jazz_Clean")) + 2);
    EXPECT_EQ (screen->getPresetItemId ("aaa Mine"), numFactory + 2); // users' sorted without case
    EXPECT_EQ (screen->getPresetItemId ("default"), 0);               // names compare exactly
    EXPECT_EQ (screen->getPresetItemId ("Nowhere"), 0);
    EXPECT_EQ (screen->getPresetItemId ("Broken"), 0);
    EXPECT_EQ (screen->getPresetName (numFactory + 2), "aaa Mine");
    EXPECT_EQ (screen->getPresetName (numFactory + 3), "Jazz_Clean");
    EXPECT_EQ (screen->getPresetName (numFactory + 4), "");

    // A stored name that matches no file shows nothing selected and stays stored.
    processor->assignSlotPreset ("Nowhere", 0);
    screen->stageModeChanged();
    EXPECT_EQ (screen->slotBoxes[0].getSelectedId(), 0);
    EXPECT_EQ (sceneOnDisk (1).getProperty ("slot_1_preset", {}).toString(), "Nowhere");

    twin.deleteFile();
    own.deleteFile();
    broken.deleteFile();
}

TEST_F (StageModeScreen, LayoutFollowsTheScreenSize)
{
    EXPECT_EQ (screen->closeButton.getBounds(), juce::Rectangle<int> (15, 15, 30, 30));
    EXPECT_EQ (screen->settingsButton.getBounds(), juce::Rectangle<int> (955, 15, 30, 30));
    EXPECT_EQ (screen->sceneLabel.getHeight(), 180);
    EXPECT_EQ (screen->getSlotArea (0).getWidth(), 300.0f);
    EXPECT_NEAR (screen->getSlotArea (4).getHeight(), 162.0f, 1.0e-3f);
    EXPECT_EQ (screen->getSlotHeaderArea (5).getHeight(), 89.0f);
    EXPECT_NEAR (screen->slotLabels[0].getFont().getHeight(), 40.05f, 1.0e-3f);
    EXPECT_EQ (screen->slotBoxes[0].getBounds().getY(), screen->slotButtons[0].getBottom());
}

//==============================================================================
TEST_F (StageModeScreen, LearningFromTheTableBindsTheNextProgramChange)
{
    constexpr int tunerRow = 10, slot3Row = 4;
    auto& bindings = screen->bindingsTable;
    clickOn (screen->settingsButton);
    ASSERT_TRUE (bindings.isVisible());
    EXPECT_TRUE (bindings.oscAddressLabel.getText().startsWith ("OSC Address: "));
    EXPECT_TRUE (bindings.oscAddressLabel.getText().endsWith ("::9093"));

    // The middle of a cell, in the screen's coordinates.
    const auto cellAt = [&] (int columnId, int row) {
        return screen->getLocalArea (&bindings.table, bindings.table.getCellPosition (columnId, row, true)).getCentre();
    };
    const auto learnCell = [&] (int row) { return cellAt (StageModeSettingsComponent::learnColumn, row); };

    // Columns 1 to 3 do nothing; a second click on LEARN cancels; the third starts learning again.
    for (int columnId : { 1, 2, 3 })
        clickAt (*screen, cellAt (columnId, tunerRow));
    EXPECT_EQ (processor->midiLearnIndex, -1);
    clickAt (*screen, learnCell (tunerRow));
    EXPECT_EQ (bindings.getCellText (tunerRow, StageModeSettingsComponent::learnColumn), "LEARNING");
    clickAt (*screen, learnCell (tunerRow));
    EXPECT_EQ (processor->midiLearnIndex, -1);
    EXPECT_EQ (bindings.getCellText (tunerRow, StageModeSettingsComponent::learnColumn), "LEARN");
    clickAt (*screen, learnCell (tunerRow));
    ASSERT_EQ (processor->midiLearnIndex, tunerRow);
    for (int row = 0; row < StageModeSettingsComponent::numRows; ++row)
        EXPECT_EQ (bindings.getCellText (row, StageModeSettingsComponent::learnColumn) == "LEARNING", row == tunerRow);

    // Program change 5 belonged to slot 3, which moves to one above the highest program bound.
    sendProgramChangeThroughProcessBlock (*processor, 5);
    ASSERT_TRUE (pumpUntil ([&] { return processor->midiLearnIndex == -1; }));
    EXPECT_EQ (bindings.getCellText (tunerRow, StageModeSettingsComponent::midiColumn), "PC 5");
    EXPECT_EQ (bindings.getCellText (slot3Row, StageModeSettingsComponent::midiColumn), "PC 20");
    EXPECT_EQ (bindings.getCellText (tunerRow, StageModeSettingsComponent::learnColumn), "LEARN");
    EXPECT_EQ (processor->currentSlot, -1); // the learned message runs nothing

    const auto saved = juce::JSON::parse (stageModeFileOnDisk()).getProperty ("MIDI", {});
    EXPECT_EQ (saved.getProperty ("tuner", {}).toString(), "PC 5");
    EXPECT_EQ (saved.getProperty ("slot_3", {}).toString(), "PC 20");

    saveArtefact (screen->createComponentSnapshot (screen->getLocalBounds()), "stage-mode-bindings");

    clickOn (bindings.closeButton);
    EXPECT_FALSE (bindings.isVisible());
}

TEST_F (StageModeScreen, TheTableNamesTheKindOfEveryLearnedMessage)
{
    // A pedal set up from what the table shows must send what the binding matches: a note is never shown as a
    // controller. The file keeps its own texts.
    struct Case
    {
        juce::MidiMessage message;
        const char* shown;
        const char* stored;
    };
    const Case cases[] = {
        { juce::MidiMessage::programChange (3, 7), "PC 7", "PC 7" },
        { juce::MidiMessage::controllerEvent (2, 64, 127), "CC 64", "CC CTRL 64" },
        { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), "NOTE 64", "CC ON 64" },
        { juce::MidiMessage::noteOff (1, 65, (juce::uint8) 0), "NOTE OFF 65", "CC OFF 65" },
        { juce::MidiMessage::noteOn (16, 127, (juce::uint8) 0), "NOTE OFF 127", "CC OFF 127" },
    };

    constexpr int tapTempoRow = 19, tunerRow = 10;
    auto& bindings = screen->bindingsTable;
    EXPECT_EQ (bindings.getCellText (tapTempoRow, StageModeSettingsComponent::midiColumn), "NOTE 64"); // out of the box
    clickOn (screen->settingsButton);
    const auto learnCell = screen->getLocalArea (
        &bindings.table, bindings.table.getCellPosition (StageModeSettingsComponent::learnColumn, tunerRow, true));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        clickAt (*screen, learnCell.getCentre());
        ASSERT_EQ (processor->midiLearnIndex, tunerRow);
        sendThroughProcessBlock (*processor, c.message);
        ASSERT_TRUE (pumpUntil ([&] { return processor->midiLearnIndex == -1; }));
        EXPECT_EQ (bindings.getCellText (tunerRow, StageModeSettingsComponent::midiColumn), c.shown);
        const auto saved = juce::JSON::parse (stageModeFileOnDisk()).getProperty ("MIDI", {});
        EXPECT_EQ (saved.getProperty ("tuner", {}).toString(), c.stored);
    }
    saveArtefact (screen->createComponentSnapshot (screen->getLocalBounds()), "stage-mode-bindings-note-off");
}

TEST_F (StageModeScreen, BindingsTableCellsAndLayout)
{
    auto& bindings = screen->bindingsTable;
    EXPECT_EQ (bindings.getNumRows(), 20);
    EXPECT_EQ (bindings.getCellText (0, StageModeSettingsComponent::nameColumn), "Next Scene");
    EXPECT_EQ (bindings.getCellText (2, StageModeSettingsComponent::oscColumn), "/TORVA/slot_1 1");
    EXPECT_EQ (bindings.getCellText (25, StageModeSettingsComponent::nameColumn), "");
    EXPECT_EQ (bindings.getCellText (25, StageModeSettingsComponent::midiColumn), "");

    EXPECT_EQ (bindings.table.getBounds(), juce::Rectangle<int> (100, 49, 800, 480));
    auto& header = bindings.table.getHeader();
    EXPECT_EQ (header.getColumnWidth (1), 304);
    EXPECT_EQ (header.getColumnWidth (2), 224);
    EXPECT_EQ (header.getColumnWidth (3), 160);
    EXPECT_EQ (header.getColumnWidth (4), 102);
    EXPECT_EQ (bindings.table.getHeaderHeight(), 57);
    EXPECT_EQ (bindings.table.getRowHeight(), 38);
    EXPECT_EQ (bindings.oscAddressLabel.getBounds(), juce::Rectangle<int> (0, 529, 1000, 71));
    EXPECT_NEAR (bindings.oscAddressLabel.getFont().getHeight(), 35.5f, 1.0e-3f);

    bindings.setSize (400, 31);
    EXPECT_EQ (bindings.table.getRowHeight(), 1);
}

TEST (OscAddressLine, ShowsTheAddressAControllerCanReach)
{
    const auto addresses = [] (std::initializer_list<const char*> texts)
    {
        juce::Array<juce::IPAddress> result;
        for (auto* text : texts)
            result.add (juce::IPAddress (text));
        return result;
    };

    struct Case
    {
        const char* what;
        juce::Array<juce::IPAddress> machine;
        const char* line;
    };
    const Case cases[] = {
        { "no address at all", {}, "OSC Address: ::9093" },
        { "loopback only", addresses ({ "127.0.0.1" }), "OSC Address: ::9093" },
        { "one home-network address", addresses ({ "127.0.0.1", "192.168.1.20" }), "OSC Address: 192.168.1.20::9093" },
        { "the home network wins over the first address", addresses ({ "127.0.0.1", "10.8.0.2", "192.168.0.7" }),
          "OSC Address: 192.168.0.7::9093" },
        { "without a home network, the first other address", addresses ({ "127.0.0.1", "10.0.0.5", "172.17.0.1" }),
          "OSC Address: 10.0.0.5::9093" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (StageModeSettingsComponent::makeOscAddressLine (c.machine), c.line) << c.what;
}
