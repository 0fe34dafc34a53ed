// Every text the editor shows fits its box at the smallest, the default and the largest window, on every page and in every
// pop-up: labels (the combo boxes' texts among them), the bindings table's cells and its column titles, each
// measured in the font it is drawn with against the area it is drawn in. A text that does not fit is drawn
// squeezed, cut to "..." or clipped.
#include "EditorFixture.h"

#include "dsp/common/ParameterIds.h"
#include "editor/bars/TopBarComponent.h"
#include "editor/cards/CabComponent.h"
#include "../support/MenuChoice.h"
#include "editor/look/GuiConstants.h"
#include "PanelTestSupport.h"
#include "../processor/StateTestSupport.h"
#include "../support/MenuChoice.h"

namespace
{
using torva::test::EditorFixture;
using torva::test::runPendingMessages;

struct Misfit
{
    juce::String where, text;
    float needed, available;
};

std::ostream& operator<< (std::ostream& os, const Misfit& m)
{
    return os << m.where << " \"" << m.text << "\": needs " << m.needed << " px, has " << m.available;
}

// Fonts report heights in fractions of a pixel; a text may overhang its box by this much.
constexpr float slack = 0.5f;

// The text is fitted into the area (squeezed when too wide) and clipped at the height of its component.
void checkText (std::vector<Misfit>& misfits, const juce::String& where, const juce::String& text,
                const juce::Font& font, juce::Rectangle<int> area, int clipHeight)
{
    if (text.isEmpty())
        return;
    const auto width = font.getStringWidthFloat (text);
    if (width > (float) area.getWidth() + slack)
        misfits.push_back ({ where + " (width)", text, width, (float) area.getWidth() });
    if (font.getHeight() > (float) clipHeight + slack)
        misfits.push_back ({ where + " (height)", text, font.getHeight(), (float) clipHeight });
}

// The label's name and the class of the panel it lies in (mangled, still readable).
juce::String describe (juce::Label& label)
{
    auto* parent = label.getParentComponent();
    return "label \"" + label.getName() + "\" in " + (parent != nullptr ? typeid (*parent).name() : "nothing");
}

// Every label on screen, drawn as the look-and-feel draws it: inside its border, in its label font. A combo
// box's label that is empty shows the box's text for no selection.
void checkLabels (std::vector<Misfit>& misfits, juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (! child->isShowing())
            continue;
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && ! label->getBounds().isEmpty())
        {
            auto& look = label->getLookAndFeel();
            auto text = label->getText();
            if (auto* box = dynamic_cast<juce::ComboBox*> (label->getParentComponent());
                box != nullptr && text.isEmpty())
                text = box->getTextWhenNothingSelected();
            checkText (misfits, describe (*label), text, look.getLabelFont (*label),
                       look.getLabelBorderSize (*label).subtractedFrom (label->getLocalBounds()), label->getHeight());
        }
        checkLabels (misfits, *child);
    }
}

// The table's titles and cells at the widths and the height its layout gives them.
void checkBindingsTable (std::vector<Misfit>& misfits, StageModeSettingsComponent& bindings)
{
    auto& header = bindings.table.getHeader();
    const int rowHeight = bindings.table.getRowHeight();
    ASSERT_TRUE (bindings.getCellText (0, StageModeSettingsComponent::oscColumn).startsWith ("/"));
    for (int column = 1; column <= header.getNumColumns (true); ++column)
    {
        const int width = header.getColumnWidth (column);
        checkText (misfits, "table title", header.getColumnName (column),
                   juce::Font (0.5f * (float) header.getHeight(), juce::Font::bold), { width, header.getHeight() },
                   header.getHeight());
        for (int row = 0; row < StageModeSettingsComponent::numRows; ++row)
        {
            const auto cell = bindings.layoutCell (row, column, width, rowHeight);
            checkText (misfits, "table cell " + juce::String (column), cell.text, cell.font,
                       cell.area.getIntersection ({ width, rowHeight }), rowHeight);
        }
    }
}

class TextFit : public EditorFixture, public ::testing::WithParamInterface<juce::Point<int>>
{
protected:
    ZkPluginAudioProcessorEditor& openAt (juce::Point<int> size)
    {
        processor.windowWidth = size.x;
        processor.windowHeight = size.y;
        auto& ed = openEditor();
        runPendingMessages();
        return ed;
    }

    template <typename Type>
    Type& child (juce::Component& parent)
    {
        auto* found = torva::test::findChild<Type> (parent);
        EXPECT_NE (found, nullptr);
        return *found;
    }
};
} // namespace

TEST_P (TextFit, EveryTextFitsItsBoxOnEveryPageAndPopUp)
{
    const auto size = GetParam();
    auto& ed = openAt (size);
    ASSERT_EQ (ed.getWidth(), size.x);

    std::vector<Misfit> misfits;
    for (const float page : { 0.0f, 1.0f, 2.0f, 3.0f })
    {
        setParameter (ParamId::fxVisible, page);
        checkLabels (misfits, ed);
    }

    auto& dynControl = child<DynControlComponent> (ed);
    dynControl.setVisible (true);
    checkLabels (misfits, dynControl);
    torva::test::saveArtefact (ed.createComponentSnapshot (ed.getLocalBounds()), "dyncontrol-" + juce::String (size.x));
    dynControl.setVisible (false);

    auto& stageMode = child<StageModeComponent> (ed);
    stageMode.showStageMode();
    checkLabels (misfits, stageMode);

    {
        // Edits the stage-mode file cannot take say so in place of the name and the preset.
        torva::test::FileSizeLimit full (torva::test::fullDiskBytes);
        torva::test::typeInto (stageMode.slotLabels[0], "x");
        ASSERT_TRUE (torva::test::chooseFromMenu (stageMode.slotBoxes[1], { "Factory", "Jazz_Clean" }));
    }
    ASSERT_EQ (stageMode.slotBoxes[1].getText(), "COULD NOT SAVE");
    checkLabels (misfits, stageMode);

    processor.midiLearnIndex = 0;     // "LEARNING" in the first row
    processor.unsavedLearnAction = 1; // "NOT SAVED" in the second
    stageMode.bindingsTable.oscAddressLabel.setText (StageModeSettingsComponent::makeOscAddressLine (
                                                         { juce::IPAddress ("192.168.178.100") }),
                                                     juce::dontSendNotification);
    // The widest binding of each kind a user can learn.
    for (auto [action, binding] : { std::pair { 16, "CC CTRL 127" }, std::pair { 17, "CC ON 127" },
                                    std::pair { 18, "CC OFF 127" }, std::pair { 19, "PC 127" } })
        processor.stageMidiMap.setFromText (action, binding);
    stageMode.bindingsTable.setVisible (true);
    checkLabels (misfits, stageMode.bindingsTable);
    checkBindingsTable (misfits, stageMode.bindingsTable);
    torva::test::saveArtefact (ed.createComponentSnapshot (ed.getLocalBounds()), "bindings-" + juce::String (size.x));
    processor.midiLearnIndex = -1;
    processor.unsavedLearnAction = -1;

    for (const auto& m : misfits)
        ADD_FAILURE() << size.x << " x " << size.y << ": " << m;
}

// The pop-ups lie over the top bar and the amplifier panel, one margin in from the editor's edges: no text of
// what lies beneath (the product name) may show in that margin or in the pop-up's rounded corner.
TEST_P (TextFit, NothingOfTheTopBarShowsBesideThePopUps)
{
    auto& ed = openAt (GetParam());
    auto& dynControl = child<DynControlComponent> (ed);
    auto& stageMode = child<StageModeComponent> (ed);

    for (auto* popup : std::initializer_list<juce::Component*> { &dynControl, &stageMode })
    {
        popup->setVisible (true);
        const auto picture = ed.createComponentSnapshot (ed.getLocalBounds());
        const auto bounds = popup->getBounds();
        const int corner = (int) std::ceil (bounds.getWidth() * 0.01181);
        const juce::Rectangle<int> uncovered[] = {
            { 0, 0, ed.getWidth(), bounds.getY() },           // above
            { 0, 0, bounds.getX(), bounds.getBottom() },      // left
            { bounds.getX(), bounds.getY(), corner, corner }, // the rounded top-left corner
            { bounds.getRight() - corner, bounds.getY(), corner, corner },
        };
        for (const auto& area : uncovered)
            EXPECT_FALSE (torva::test::areaContains (picture, area, gui::textColour, 60))
                << area.toString() << " beside " << typeid (*popup).name();
        popup->setVisible (false);
    }
}

namespace
{
// A preset name as long as a file name allows (251 characters and ".xml"), words with spaces between them.
juce::String longestLegalName()
{
    return juce::String::repeatedString ("Hard_Rock_Rhythm Long ", 12).substring (0, 250) + "Z";
}

const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

// Every item of the menus shown lies on the screen and shows its text at its own font in the space its row
// leaves: whole, or, for a name too long for the screen, shortened in the middle around an ellipsis.
void checkShownMenus (std::vector<Misfit>& misfits, const juce::String& longName)
{
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    const auto items = torva::test::shownMenuItems();
    EXPECT_FALSE (items.isEmpty());
    for (auto* item : items)
    {
        auto* handler = item->getAccessibilityHandler();
        const auto text = handler->getTitle();
        EXPECT_TRUE (screen.contains (item->getTopLevelComponent()->getScreenBounds()))
            << "the menu holding \"" << text << "\" runs off the screen: "
            << item->getTopLevelComponent()->getScreenBounds().toString();
        const bool hasSubMenu = handler->getActions().contains (juce::AccessibilityActionType::showMenu);
        const auto shown = ZkLookAndFeel::layoutPopupMenuItem (item->getLocalBounds(), text, hasSubMenu);
        checkText (misfits, "menu item", shown.text, shown.font, shown.area, item->getHeight());
        if (text == longName)
        {
            EXPECT_TRUE (shown.text.contains (ellipsis));
            EXPECT_TRUE (shown.text.startsWith (longName.substring (0, 4))) << shown.text;
            EXPECT_TRUE (shown.text.endsWith (longName.getLastCharacters (4))) << shown.text;
        }
        else
        {
            EXPECT_EQ (shown.text, text) << "a name that fits the screen is shown whole";
        }
    }
}

// The question shows whole words of the message on its lines (a shortened name aside), fits its area at its
// font, and ends with its question mark.
void checkQuestion (std::vector<Misfit>& misfits, const ConfirmComponent& box, const juce::String& fullMessage)
{
    ASSERT_TRUE (box.isShowing());
    const auto& lines = box.getShownLines();
    ASSERT_FALSE (lines.isEmpty());
    const auto font = box.getMessageFont();
    const auto area = box.getMessageArea();
    const auto words = juce::StringArray::fromTokens (fullMessage, " ", "");
    for (const auto& line : lines)
    {
        checkText (misfits, "question", line, font, area, area.getHeight());
        for (const auto& word : juce::StringArray::fromTokens (line, " ", ""))
            EXPECT_TRUE (words.contains (word) || word.contains (ellipsis)) << "\"" << word << "\" is broken off a word";
    }
    EXPECT_LE ((float) lines.size() * font.getHeight(), (float) area.getHeight() + slack);
    EXPECT_TRUE (lines[lines.size() - 1].endsWith ("\" ?")) << lines.joinIntoString (" / ");
}
} // namespace

TEST_P (TextFit, LongNamesFitTheMenusAndTheQuestionsWithoutBreakingAWord)
{
    const auto longName = longestLegalName();
    ASSERT_EQ (longName.length(), 251);
    const auto factory = processor.presetFolder.getChildFile ("Factory");
    ASSERT_TRUE (factory.getChildFile ("Hard_Rock_Rhythm.xml")
                     .copyFileTo (processor.presetFolder.getChildFile ("User").getChildFile (longName + ".xml")));

    const auto size = GetParam();
    auto& ed = openAt (size);
    auto& bar = child<TopBarComponent> (ed);
    bar.rebuildPresetMenu();

    std::vector<Misfit> misfits;
    auto& stageMode = child<StageModeComponent> (ed);
    stageMode.showStageMode();
    for (auto* box : { &bar.presetBox, &stageMode.slotBoxes[0] })
        for (const auto* subMenu : { "Factory", "User" })
        {
            SCOPED_TRACE (subMenu);
            box->showPopup();
            ASSERT_TRUE (torva::test::openShownSubMenu (subMenu));
            checkShownMenus (misfits, longName);
            juce::PopupMenu::dismissAllActiveMenus();
            torva::test::runPendingMessages();
        }
    stageMode.setVisible (false);

    // Deleting the long-named preset asks about it on one line across the bar.
    ASSERT_TRUE (torva::test::chooseFromMenu (bar.presetBox, { "User", longName }));
    torva::test::clickOn (bar.deleteButton);
    checkQuestion (misfits, bar.confirmBox, "DELETE PRESET \"" + longName.toUpperCase() + "\" ?");
    torva::test::clickOn (bar.confirmBox.backButton);

    // Deleting an impulse response asks on the cabinet card, on two lines.
    setParameter (ParamId::fxVisible, 1.0f);
    auto& cab = child<CabComponent> (ed);
    ASSERT_TRUE (torva::test::chooseFromMenu (cab.irBox, { "CHP_AmericanModern" }));
    torva::test::clickOn (cab.manageButton);
    ASSERT_TRUE (torva::test::chooseFromShownMenu ({ "Delete IR" }));
    checkQuestion (misfits, cab.confirmBox, "DELETE IR \"CHP_AMERICANMODERN\" ?");
    torva::test::saveArtefact (ed.createComponentSnapshot (ed.getLocalBounds()), "cab-question-" + juce::String (size.x));
    torva::test::clickOn (cab.confirmBox.backButton);

    for (const auto& m : misfits)
        ADD_FAILURE() << size.x << " x " << size.y << ": " << m;
}

INSTANTIATE_TEST_SUITE_P (SmallestDefaultAndLargestWindow, TextFit,
                          ::testing::Values (juce::Point<int> (806, 620), juce::Point<int> (910, 700),
                                             juce::Point<int> (1560, 1200)));
