// A user's files through the real editor: Save as asks before a preset is replaced, and names a list would
// never show or a file system cannot hold are refused. Files are compared byte for byte before and after.
#include "EditorFixture.h"

#include "dsp/common/ParameterIds.h"
#include "editor/bars/TopBarComponent.h"
#include "editor/cards/CabComponent.h"
#include "../processor/StateTestSupport.h"

namespace
{
using namespace torva::test;

void click (juce::Component& component)
{
    clickAt (component, component.getLocalBounds().getCentre());
}

// Runs the message loop until the condition holds or a generous limit (10 s) passes.
bool waitFor (const std::function<bool()>& done)
{
    for (int i = 0; i < 500 && ! done(); ++i)
        pumpMessages (20);
    return done();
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
        pumpMessages (30);
    }

    // The card's confirmation box, null while the card has none.
    ConfirmComponent* cardQuestion() const { return findChild<ConfirmComponent> (*card); }

    void chooseFromManageMenu (const juce::String& item)
    {
        click (card->manageButton);
        // The menu opens inside the card.
        ASSERT_TRUE (waitFor ([&] { return pressShownMenuItem (*card, item); })) << item;
        pumpMessages (50);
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
        pumpMessages (50);
        EXPECT_FALSE (bar->confirmBox.isVisible());
        EXPECT_EQ (contentOf (file), before) << name << ": nothing written on BACK";
        EXPECT_EQ (processor.getActivePresetPath(), activeBefore);
        EXPECT_TRUE (bar->saveAsBox.isVisible()) << "back to the name, to choose another";

        click (bar->saveAsBox.saveButton);
        ASSERT_TRUE (bar->confirmBox.isVisible());
        click (bar->confirmBox.confirmButton);
        pumpMessages (50);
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

