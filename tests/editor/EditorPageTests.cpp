// The editor window: the layout of every page at the smallest-default and the largest size, page switching
// by automation and by clicks on the page buttons, and what the backgrounds look like.
#include "EditorFixture.h"

#include "dsp/common/ParameterIds.h"
#include "editor/look/GuiConstants.h"

#include <map>

using torva::test::EditorFixture;
using torva::test::findChild;

namespace
{
using Bounds = juce::Rectangle<int>;

// The layout worked out independently from the window's proportions.
struct ExpectedLayout
{
    explicit ExpectedLayout (int w, int h)
    {
        const auto m = (int) (w * 0.011538);
        const auto t = (int) (h * 0.1225);
        const auto a = (int) (h * 0.47);
        const auto half = (int) ((w - 2 * m) * 0.492);
        const auto y = t + m + a;
        const auto d = (int) (w * 0.23078);
        const auto e = (int) (h * 0.22);

        pages[0] = { { "tuner", { m, y, w - 2 * m, e } } };
        pages[1] = { { "comp", { m, y, d, e } },
                     { "overdrive", { 2 * m + d, y, w - 2 * d - 4 * m, e } },
                     { "cab", { w - d - m, y, d, e } } };
        pages[2] = { { "chorus", { m, y, half, e } }, { "phaser", { w - m - half, y, half, e } } };
        pages[3] = { { "delay", { m, y, w - 3 * m - d, e } }, { "reverb", { w - d - m, y, d, e } } };

        const auto s = (int) (w * 0.05);
        const auto g = (int) (s * 0.09);
        const auto left = (int) ((w - 3 * g - 4 * s) * 0.5);
        for (int j = 0; j < 4; ++j)
            pageButtons[(size_t) j] = { left + j * (s + g), (int) ((y + e) * 1.02), s, s };
    }

    std::array<std::map<std::string, Bounds>, 4> pages;
    std::array<Bounds, 4> pageButtons;
};

class EditorPages : public EditorFixture
{
protected:
    std::map<std::string, juce::Component*> cards()
    {
        auto& ed = *editor;
        return { { "tuner", findChild<TunerComponent> (ed) },         { "comp", findChild<CompComponent> (ed) },
                 { "overdrive", findChild<OverdriveComponent> (ed) }, { "cab", findChild<CabComponent> (ed) },
                 { "chorus", findChild<ChorusComponent> (ed) },       { "phaser", findChild<PhaserComponent> (ed) },
                 { "delay", findChild<DelayComponent> (ed) },         { "reverb", findChild<ReverbComponent> (ed) } };
    }

    // Exactly the page's cards are visible, at their bounds.
    void expectPage (int page, const ExpectedLayout& layout, const std::string& how)
    {
        EXPECT_EQ (processor.currentPage.load(), page) << how;
        for (const auto& [name, card] : cards())
        {
            ASSERT_NE (card, nullptr) << name;
            const auto expected = layout.pages[(size_t) page].find (name);
            const bool shown = expected != layout.pages[(size_t) page].end();
            EXPECT_EQ (card->isVisible(), shown) << name << " on page " << page << " " << how;
            if (shown)
            {
                EXPECT_EQ (card->getBounds(), expected->second) << name << " on page " << page << " " << how;
            }
        }
    }
};
} // namespace

TEST_F (EditorPages, DefaultSizeMatchesTheWorkedExample)
{
    auto& ed = openEditor();
    ASSERT_EQ (ed.getBounds().getWidth(), 910);
    ASSERT_EQ (ed.getHeight(), 700);

    setParameter (ParamId::fxVisible, 1.0f);
    EXPECT_EQ (findChild<CompComponent> (ed)->getBounds(), Bounds (10, 424, 210, 154));
    setParameter (ParamId::fxVisible, 0.0f);
    EXPECT_EQ (findChild<TunerComponent> (ed)->getBounds(), Bounds (10, 424, 890, 154));

    // The first page button: 45 x 45 at y 589, centred with the others (gaps of 4) in the width.
    EXPECT_EQ (ExpectedLayout (910, 700).pageButtons[0], Bounds (359, 589, 45, 45));
    const juce::StringArray names { "Tuner", "Home", "Mod", "Echo" };
    for (int j = 0; j < 4; ++j)
    {
        auto* button = dynamic_cast<juce::TextButton*> (
            ed.getComponentAt (Bounds (359 + j * 49, 589, 45, 45).getCentre()));
        ASSERT_NE (button, nullptr) << j;
        EXPECT_EQ (button->getBounds(), Bounds (359 + j * 49, 589, 45, 45));
        EXPECT_EQ (button->getTooltip(), names[j]);
    }
}

TEST_F (EditorPages, AutomationAndPageButtonsShowEachPageAtBothEndsOfTheSizeRange)
{
    for (const auto& [w, h] : { std::pair { 910, 700 }, std::pair { 1560, 1200 } })
    {
        processor.windowWidth = w;
        processor.windowHeight = h;
        auto& ed = openEditor();
        ASSERT_EQ (ed.getWidth(), w);
        ASSERT_EQ (ed.getHeight(), h);
        const ExpectedLayout layout (w, h);

        for (int page : { 0, 2, 3, 1 })
        {
            setParameter (ParamId::fxVisible, (float) page);
            expectPage (page, layout, "by automation at " + std::to_string (w));
        }

        // The buttons are invisible: a click on the area of button j selects page j through fxVisible.
        for (int page : { 3, 0, 2, 1 })
        {
            const auto button = layout.pageButtons[(size_t) page];
            torva::test::clickAt (ed, button.getCentre());
            torva::test::pumpMessages (30);
            expectPage (page, layout, "by click at " + std::to_string (w));
            EXPECT_EQ (parameterValue (ParamId::fxVisible), (float) page);
        }
        closeEditor();
    }
}

TEST_F (EditorPages, BackgroundsFollowThePowerSwitchesAndTheSelectedPageButtonIsLit)
{
    auto& ed = openEditor();
    const ExpectedLayout layout (910, 700);
    const juce::StringArray names { "tuner", "home", "mod", "echo" };

    for (int page = 0; page < 4; ++page)
    {
        setParameter (ParamId::fxVisible, (float) page);
        const auto picture = ed.createComponentSnapshot (ed.getLocalBounds());
        torva::test::saveArtefact (picture, "editor_page_" + names[page]);

        // The window background in the top-left corner, away from every panel and its shadow.
        EXPECT_EQ (picture.getPixelAt (2, 2), juce::Colour (0xFF2B2B2C)) << page;

        // The selected page button carries a light disc; the others show the dark pill around their glyph.
        for (int j = 0; j < 4; ++j)
        {
            const auto area = layout.pageButtons[(size_t) j];
            const auto probe = area.getCentre().translated (0, -(int) (0.4 * area.getHeight()));
            EXPECT_EQ (picture.getPixelAt (probe.x, probe.y), j == page ? gui::textColour : gui::baseColour)
                << "button " << j << " on page " << page;
        }
    }

    // A card's background: the panel grey while its effect is on, darker while it is off.
    setParameter (ParamId::fxVisible, 1.0f);
    const auto probe = layout.pages[1].at ("comp").getCentre().withX (layout.pages[1].at ("comp").getX() + 4);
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
    const ExpectedLayout layout (910, 700);

    // In a plug-in the action only repaints.
    auto& plugin = openEditor();
    findChild<TopBarComponent> (plugin)->onShowAudioSettings();
    EXPECT_FALSE (findChild<IOSettingsComponent> (plugin)->isVisible());
    closeEditor();

    processor.setStandaloneOverrideForTesting (true);
    auto& ed = openEditor();
    setParameter (ParamId::fxVisible, 1.0f);
    findChild<TopBarComponent> (ed)->onShowAudioSettings();
    auto* popup = findChild<IOSettingsComponent> (ed);
    ASSERT_TRUE (popup->isVisible());
    EXPECT_EQ (popup->getBounds(), ed.getLocalBounds());

    // The page buttons lie under the pop-up: a click there reaches the pop-up, not a page button.
    const auto target = layout.pageButtons[3].getCentre();
    EXPECT_EQ (ed.getComponentAt (target), popup);
    torva::test::clickAt (ed, target);
    EXPECT_EQ (processor.currentPage.load(), 1);
    EXPECT_EQ (parameterValue (ParamId::fxVisible), 1.0f);
}

TEST_F (EditorPages, StageModeAndDynamicControlOpenOverTheTopBarAndTheAmplifier)
{
    auto& ed = openEditor();
    auto* topBar = findChild<TopBarComponent> (ed);
    const Bounds expected (10, 10, 890, 85 + 329 - 10);

    topBar->onShowStageMode();
    auto* stageMode = findChild<StageModeComponent> (ed);
    EXPECT_TRUE (stageMode->isVisible());
    EXPECT_EQ (stageMode->getBounds(), expected);

    topBar->onShowDynamicControl();
    auto* dynControl = findChild<DynControlComponent> (ed);
    EXPECT_TRUE (dynControl->isVisible());
    EXPECT_EQ (dynControl->getBounds(), expected);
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
