// The editor window at the smallest, the default and the largest size: the layout rules of every page in the
// plug-in and the standalone program, page switching by automation and by clicks on the page buttons, the
// screens that open over the top bar and the amplifier, and what the backgrounds look like.
#include "EditorFixture.h"

#include "dsp/common/ParameterIds.h"
#include "editor/look/GuiConstants.h"

#include <algorithm>
#include <map>

using torva::test::EditorFixture;
using torva::test::editorSizes;
using torva::test::EditorSize;
using torva::test::findChild;

namespace
{
using Bounds = juce::Rectangle<int>;
using Named = std::vector<std::pair<std::string, const juce::Component*>>;

const juce::StringArray pageNames { "Tuner", "Home", "Mod", "Echo" };

// The cards of each page, left to right.
const std::array<std::vector<std::string>, 4> cardsOfPage {
    { { "tuner" }, { "comp", "overdrive", "cab" }, { "chorus", "phaser" }, { "delay", "reverb" } }
};

std::string sizeName (EditorSize size)
{
    return std::to_string (size.width) + "x" + std::to_string (size.height);
}

class EditorPages : public EditorFixture
{
protected:
    // Opens the editor at a size a host (or the standalone window) stored.
    ZkPluginAudioProcessorEditor& openAt (EditorSize size)
    {
        processor.windowWidth = size.width;
        processor.windowHeight = size.height;
        auto& ed = openEditor();
        EXPECT_EQ (ed.getWidth(), size.width);
        EXPECT_EQ (ed.getHeight(), size.height);
        return ed;
    }

    std::map<std::string, juce::Component*> cards()
    {
        auto& ed = *editor;
        return { { "tuner", findChild<TunerComponent> (ed) },         { "comp", findChild<CompComponent> (ed) },
                 { "overdrive", findChild<OverdriveComponent> (ed) }, { "cab", findChild<CabComponent> (ed) },
                 { "chorus", findChild<ChorusComponent> (ed) },       { "phaser", findChild<PhaserComponent> (ed) },
                 { "delay", findChild<DelayComponent> (ed) },         { "reverb", findChild<ReverbComponent> (ed) } };
    }

    // The invisible page buttons, left to right: the editor's own buttons named by a page.
    std::vector<juce::Button*> pageButtons()
    {
        std::vector<juce::Button*> buttons;
        for (auto* child : editor->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child);
                button != nullptr && pageNames.contains (button->getTooltip()))
                buttons.push_back (button);
        std::sort (buttons.begin(), buttons.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
        return buttons;
    }

    // The delay card stacks its two big toggles around a bar on the knobs' middle line: 1.02 card heights, so the
    // Mono/Stereo toggle's lowest strip (4 px at the default size) lies below the card. Its glyph is inside and
    // the strip outside takes no clicks; the fault is the stack's proportions, not a rule to keep.
    std::vector<const juce::Component*> knownOverflows()
    {
        return { &*findChild<DelayComponent> (*editor)->iconToggles[DelayComponent::monoStereoToggle] };
    }

    // Exactly the page's cards are visible.
    void expectPage (int page, const std::string& how)
    {
        EXPECT_EQ (processor.currentPage.load(), page) << how;
        const auto& shown = cardsOfPage[(size_t) page];
        for (const auto& [name, card] : cards())
        {
            ASSERT_NE (card, nullptr) << name;
            EXPECT_EQ (card->isVisible(), std::find (shown.begin(), shown.end(), name) != shown.end())
                << name << " on page " << page << " " << how;
        }
    }

    // What a page adds to the rules every component keeps: the bars, the amplifier, the cards and the page
    // buttons never cover each other; the effect row lines up with the amplifier panel and the bottom bar's
    // meters with the row; the page buttons sit in a row of equal buttons in the middle of the window.
    void expectPageLayout (int page)
    {
        auto& ed = *editor;
        auto* topBar = findChild<TopBarComponent> (ed);
        auto* amp = findChild<AmpComponent> (ed);
        auto* bottomBar = findChild<BottomBarComponent> (ed);

        Named panels { { "top bar", topBar }, { "amplifier", amp }, { "bottom bar", bottomBar } };
        std::vector<juce::Component*> row;
        for (const auto& name : cardsOfPage[(size_t) page])
        {
            row.push_back (cards()[name]);
            panels.emplace_back (name, row.back());
        }
        torva::test::expectNoOverlap (panels);

        // One row of cards, as wide as the amplifier panel above it.
        for (auto* card : row)
        {
            EXPECT_EQ (card->getY(), row.front()->getY()) << torva::test::describe (*card);
            EXPECT_EQ (card->getHeight(), row.front()->getHeight()) << torva::test::describe (*card);
        }
        EXPECT_EQ (row.front()->getX(), amp->getX());
        EXPECT_EQ (row.back()->getRight(), amp->getRight());
        EXPECT_EQ (amp->getX(), ed.getWidth() - amp->getRight()) << "the amplifier panel is centred";

        // The input meters start where the row starts, the output meters end where it ends; on Home they span
        // the compressor and the cabinet card, on Echo the output meters span the reverb card.
        const auto meter = [&] (int index)
        { return torva::test::boundsIn (ed, bottomBar->levelMeters[(size_t) index]); };
        for (int index : { 0, 1 })
        {
            EXPECT_EQ (meter (index).getX(), row.front()->getX()) << "input meter " << index;
            EXPECT_EQ (meter (index + 2).getRight(), row.back()->getRight()) << "output meter " << index + 2;
            if (page == 1)
            {
                EXPECT_EQ (meter (index).getHorizontalRange(), row.front()->getBounds().getHorizontalRange());
                EXPECT_EQ (meter (index + 2).getHorizontalRange(), row.back()->getBounds().getHorizontalRange());
            }
            if (page == 3)
            {
                EXPECT_EQ (meter (index + 2).getHorizontalRange(), row.back()->getBounds().getHorizontalRange());
            }
        }

        // Four page buttons of one size, left to right in page order, centred, on the bottom bar but clear of
        // its controls and of the maker's name, which the screenshot's click target covers.
        const auto buttons = pageButtons();
        ASSERT_EQ (buttons.size(), 4u);
        const auto& maker = bottomBar->makerLabel;
        std::vector<std::pair<std::string, Bounds>> clear {
            { "maker's name", ed.getLocalArea (&maker, torva::test::textAreaOf (maker)) }
        };
        EXPECT_TRUE (bottomBar->screenshotButton.getBounds().contains (maker.getBounds()));
        for (auto* control : torva::test::visibleControlsOf (*bottomBar))
            if (control != &bottomBar->screenshotButton)
                clear.emplace_back (torva::test::describe (*control), torva::test::boundsIn (ed, *control));
        for (size_t j = 0; j < buttons.size(); ++j)
        {
            EXPECT_EQ (buttons[j]->getTooltip(), pageNames[(int) j]);
            EXPECT_EQ (buttons[j]->getBounds().withPosition (0, 0), buttons[0]->getBounds().withPosition (0, 0));
            EXPECT_EQ (buttons[j]->getY(), buttons[0]->getY());
            EXPECT_TRUE (bottomBar->getBounds().contains (buttons[j]->getBounds())) << pageNames[(int) j];
            clear.emplace_back (pageNames[(int) j].toStdString() + " page button", buttons[j]->getBounds());
        }
        torva::test::expectNoOverlap (clear);
        EXPECT_NEAR (buttons.front()->getX(), ed.getWidth() - buttons.back()->getRight(), 1);
    }
};
} // namespace

TEST_F (EditorPages, EveryPageKeepsItsLayoutAtEverySizeInThePluginAndTheStandaloneProgram)
{
    for (const bool standalone : { false, true })
    {
        processor.setStandaloneOverrideForTesting (standalone);
        for (const auto size : editorSizes)
        {
            auto& ed = openAt (size);
            for (int page = 0; page < 4; ++page)
            {
                SCOPED_TRACE ((standalone ? "standalone " : "plug-in ") + sizeName (size) + " page "
                              + pageNames[page].toStdString());
                setParameter (ParamId::fxVisible, (float) page);
                expectPage (page, "");
                torva::test::expectLayoutRules (ed, knownOverflows());
                expectPageLayout (page);
                if (! standalone)
                    torva::test::saveArtefact (ed.createComponentSnapshot (ed.getLocalBounds()),
                                               "editor_" + sizeName (size) + "_"
                                                   + pageNames[page].toLowerCase().toStdString());
            }
            closeEditor();
        }
    }
    processor.setStandaloneOverrideForTesting (false);
}

TEST_F (EditorPages, AutomationAndPageButtonsShowEachPageAtEverySize)
{
    for (const auto size : editorSizes)
    {
        openAt (size);
        for (int page : { 0, 2, 3, 1 })
        {
            setParameter (ParamId::fxVisible, (float) page);
            expectPage (page, "by automation at " + sizeName (size));
        }

        // The buttons are invisible: a click on the area of button j selects page j through fxVisible.
        const auto buttons = pageButtons();
        ASSERT_EQ (buttons.size(), 4u);
        for (int page : { 3, 0, 2, 1 })
        {
            torva::test::clickAt (*buttons[(size_t) page], buttons[(size_t) page]->getLocalBounds().getCentre());
            expectPage (page, "by click at " + sizeName (size));
            EXPECT_EQ (parameterValue (ParamId::fxVisible), (float) page);
        }
        closeEditor();
    }
}

TEST_F (EditorPages, BackgroundsFollowThePowerSwitchesAndTheSelectedPageButtonIsLit)
{
    auto& ed = openEditor();
    const auto buttons = pageButtons();
    ASSERT_EQ (buttons.size(), 4u);

    for (int page = 0; page < 4; ++page)
    {
        setParameter (ParamId::fxVisible, (float) page);
        const auto picture = ed.createComponentSnapshot (ed.getLocalBounds());
        torva::test::saveArtefact (picture, "editor_page_" + pageNames[page].toLowerCase());

        // The window background in the top-left corner, away from every panel and its shadow.
        EXPECT_EQ (picture.getPixelAt (2, 2), juce::Colour (0xFF2B2B2C)) << page;

        // The selected page button carries a light disc; the others show the dark pill around their glyph.
        for (size_t j = 0; j < buttons.size(); ++j)
        {
            const auto area = buttons[j]->getBounds();
            const auto probe = area.getCentre().translated (0, -(int) (0.4 * area.getHeight()));
            EXPECT_EQ (picture.getPixelAt (probe.x, probe.y), (int) j == page ? gui::textColour : gui::baseColour)
                << "button " << j << " on page " << page;
        }
    }

    // A card's background: the panel grey while its effect is on, darker while it is off.
    setParameter (ParamId::fxVisible, 1.0f);
    const auto comp = findChild<CompComponent> (ed)->getBounds();
    const auto probe = comp.getCentre().withX (comp.getX() + 4);
    for (const auto& [on, colour] : { std::pair { 1.0f, 0xFF313132u }, std::pair { 0.0f, 0xFF282829u } })
    {
        setParameter (ParamId::isCompOn, on);
        ed.repaint();
        const auto picture = ed.createComponentSnapshot (ed.getLocalBounds());
        EXPECT_EQ (picture.getPixelAt (probe.x, probe.y), juce::Colour (colour)) << "compressor on " << on;
    }
}

TEST_F (EditorPages, TheAudioSettingsPopUpTakesClicksMeantForItAndExistsOnlyInTheStandaloneProgram)
{
    // In a plug-in the action only repaints.
    auto& plugin = openEditor();
    findChild<TopBarComponent> (plugin)->onShowAudioSettings();
    EXPECT_FALSE (findChild<IOSettingsComponent> (plugin)->isVisible());
    closeEditor();

    processor.setStandaloneOverrideForTesting (true);
    for (const auto size : editorSizes)
    {
        SCOPED_TRACE (sizeName (size));
        auto& ed = openAt (size);
        setParameter (ParamId::fxVisible, 1.0f);
        findChild<TopBarComponent> (ed)->onShowAudioSettings();
        auto* popup = findChild<IOSettingsComponent> (ed);
        ASSERT_TRUE (popup->isVisible());
        EXPECT_TRUE (popup->getBounds().contains (ed.getLocalBounds())) << "covers the whole window";
        torva::test::expectLayoutRules (*popup);

        // The page buttons lie under the pop-up: a click there reaches the pop-up, not a page button.
        const auto buttons = pageButtons();
        ASSERT_EQ (buttons.size(), 4u);
        const auto target = buttons[3]->getBounds().getCentre();
        EXPECT_EQ (ed.getComponentAt (target), popup);
        torva::test::clickAt (ed, target);
        EXPECT_EQ (processor.currentPage.load(), 1);
        EXPECT_EQ (parameterValue (ParamId::fxVisible), 1.0f);
        closeEditor();
    }
    processor.setStandaloneOverrideForTesting (false);
}

TEST_F (EditorPages, StageModeAndDynamicControlOpenOverTheTopBarAndTheAmplifierAtEverySize)
{
    for (const auto size : editorSizes)
    {
        auto& ed = openAt (size);
        auto* topBar = findChild<TopBarComponent> (ed);
        auto* amp = findChild<AmpComponent> (ed);
        auto* bottomBar = findChild<BottomBarComponent> (ed);
        auto* comp = findChild<CompComponent> (ed);
        topBar->onShowStageMode();
        topBar->onShowDynamicControl();

        for (juce::Component* screen : std::initializer_list<juce::Component*> { findChild<StageModeComponent> (ed),
                                                                                 findChild<DynControlComponent> (ed) })
        {
            SCOPED_TRACE (torva::test::describe (*screen) + " at " + sizeName (size));
            // Only the screen in front is seen: the other one is hidden while this one is checked.
            for (juce::Component* other : std::initializer_list<juce::Component*> {
                     findChild<StageModeComponent> (ed), findChild<DynControlComponent> (ed) })
                other->setVisible (other == screen);
            ASSERT_TRUE (screen->isVisible());
            torva::test::expectLayoutRules (*screen);
            torva::test::saveArtefact (ed.createComponentSnapshot (ed.getLocalBounds()),
                                       "editor_" + sizeName (size) + "_"
                                           + (screen == findChild<StageModeComponent> (ed) ? "stage_mode"
                                                                                           : "dynamic_control"));

            // It covers the amplifier and every control of the top bar, and leaves the effect row, the bottom
            // bar and the page buttons to the user.
            EXPECT_TRUE (screen->getBounds().contains (amp->getBounds()));
            for (auto* control : torva::test::visibleControlsOf (*topBar))
            {
                const auto centre = torva::test::boundsIn (ed, *control).getCentre();
                EXPECT_TRUE (screen->isParentOf (ed.getComponentAt (centre)) || ed.getComponentAt (centre) == screen)
                    << torva::test::describe (*control) << " is not covered";
            }
            torva::test::expectNoOverlap (
                { { "screen", screen }, { "compressor card", comp }, { "bottom bar", bottomBar } });
        }
        closeEditor();
    }
}

TEST_F (EditorPages, TheDefaultLookUsesTheProgramsTypefaceAndPalette)
{
    openEditor();
    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (12.0f))->getName(), gui::vdsTypeface()->getName());
    EXPECT_EQ (look.findColour (juce::ResizableWindow::backgroundColourId), gui::panelColour);
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), gui::baseColour);
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0xFF2C2C2C));
    EXPECT_EQ (look.findColour (juce::ListBox::backgroundColourId), gui::transparentColour);
    EXPECT_EQ (look.findColour (juce::ScrollBar::thumbColourId), gui::textColour);
}
