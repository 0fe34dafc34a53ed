/*
 * Builds and lays out the plug-in's editor: a top bar, the amp panels, one row of effect cards per
 * page, a bottom bar with four page buttons, and pop-ups above them all. The page lives in the
 * fxVisible parameter through a hidden slider; page buttons set that slider, and
 * sliderValueChanged stores the page in the processor, lays out again, repaints and shows that
 * page's cards. cardsOfPage maps each page to its cards and their power parameters, and showPage,
 * paint and paintBackground all go through it. The background is cached as an image keyed by size,
 * page, cards switched on and pixel scale, while the circles' blurred shadow has an image of its
 * own, kept until the circles move. A one-second timer lays out again when the window may no
 * longer fit its display.
 */
#include "editor/ZkPluginAudioProcessorEditor.h"

#include "dsp/common/ParameterIds.h"
#include "editor/look/GuiConstants.h"
#include "processor/EditorSize.h"
#include "processor/ZkPluginAudioProcessor.h"
#include "standalone/StandalonePluginHolder.h"
#include "standalone/devices/ZkAudioDeviceSelectorComponent.h"

#include <limits>

using namespace gui;

ZkPluginAudioProcessorEditor::ZkPluginAudioProcessorEditor (ZkPluginAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processor (p)
    , ioSettings (p)
    , stageMode (p)
    , dynControl (p)
    , topBar (p)
    , amp (p)
    , bottomBar (p)
    , compCard (p)
    , overdriveCard (p)
    , cabCard (p)
    , chorusCard (p)
    , phaserCard (p)
    , delayCard (p)
    , reverbCard (p)
    , tuner (p)
    , panelShadow (shadowColour, 52, { 0, 24 })
    , circleShadow (shadowColour, 80, { 0, 9 })
    , iconFont (iconTypeface())
    , pageGlyphs { IconGlyphs::tuner, IconGlyphs::home, IconGlyphs::modulations, IconGlyphs::timeFx }
{
    tooltipWindow.setName ("tooltip");
    // Only the compressor and reverb cards get their title, colour, power switch and controls
    // here.
    configureCards();

    // Size rules: the host may resize the plug-in; the corner resizer works everywhere but is never drawn.
    // Setting them lays the still empty editor out at the minimum size, so the stored size is read first.
    const auto size = editorsize::constrain (processor.windowWidth, processor.windowHeight);
    // The constrainer keeps width over height at editorsize::aspectRatio on every resize.
    getConstrainer()->setFixedAspectRatio (editorsize::aspectRatio);
    setResizeLimits (editorsize::minWidth, editorsize::minHeight, editorsize::maxWidth, editorsize::maxHeight);
    // The first argument decides whether the host may resize; the corner resizer is asked for
    // either way, and alpha 0 hides it while it still takes drags.
    setResizable (! processor.isRunningStandalone(), true);
    if (resizableCorner != nullptr)
        resizableCorner->setAlpha (0.0f);

    // From here on resized() writes the size into the processor, so the layouts caused by the size
    // rules above leave the stored size alone.
    storesSize = true;
    // Keeps the position and applies the constrained stored size; this runs resized().
    setBounds (getX(), getY(), size.x, size.y);

    configureDefaultLookAndFeel();
    tooltipWindow.setMillisecondsBeforeTipAppears (200);
    tooltipWindow.setLookAndFeel (&lookAndFeel);
    tooltipWindow.setOpaque (false);

    // The attachment ties the hidden slider to fxVisible both ways, so a page change from the host
    // or a preset also reaches sliderValueChanged.
    pageAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters,
                                                                                             ParamId::fxVisible,
                                                                                             pageSlider);
    pageSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    pageSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // Whole steps from 0 to 3, one per page: 0 tuner, 1 home, 2 modulation, 3 time effects.
    pageSlider.setRange (0.0, 3.0, 1.0);
    pageSlider.setAlpha (0.0f);
    pageSlider.addListener (this);
    // The page may have changed while no editor was open (a restored state): start from the parameter.
    processor.currentPage = (int) pageSlider.getValue();

    for (auto* child :
         std::initializer_list<juce::Component*> { &bottomBar, &topBar, &amp, &compCard, &overdriveCard, &cabCard,
                                                   &chorusCard, &phaserCard, &delayCard, &reverbCard, &tuner })
        addAndMakeVisible (child);

    topBar.onShowDynamicControl = [this]
    {
        // The dynamic-control pop-up is shown and the editor repainted.
        dynControl.setVisible (true);
        repaint();
    };
    topBar.onShowStageMode = [this] { stageMode.showStageMode(); };
    topBar.onShowAudioSettings = [this]
    {
        // Only the standalone program has devices of its own; a new page each time shows their current state.
        if (processor.isRunningStandalone())
        {
            // With no holder instance the selector is handed an empty page.
            std::unique_ptr<juce::Component> page;
            if (auto* holder = juce::StandalonePluginHolder::currentInstance)
                page = std::make_unique<ZkAudioDeviceSelectorComponent> (holder->deviceManager, 1, 2, 2, 2, true, false,
                                                                         false, false, &processor.headphoneEq);
            ioSettings.showSelector (std::move (page));
        }
        repaint();
    };

    // The invisible page buttons lie on the bottom bar's edge, above the panels but below the pop-ups: the
    // audio-settings pop-up covers them, and a click meant for it must never switch the page.
    for (size_t j = 0; j < pageButtons.size(); ++j)
    {
        auto& button = pageButtons[j];
        button.setAlpha (0.0f);
        button.setTooltip (pageNames[j]);
        button.setColour (juce::TextButton::buttonColourId, transparentColour);
        button.setColour (juce::TextButton::buttonOnColourId, transparentColour);
        button.setOpaque (false);
        button.addListener (this);
        addAndMakeVisible (button);
    }

    // Added after everything else and hidden, so when shown they lie above the panels and the page
    // buttons.
    for (auto* popup : std::initializer_list<juce::Component*> { &stageMode, &dynControl, &ioSettings })
        addChildComponent (popup);

    // Hides the cards of every page but the current one before the first layout.
    showPage();
    useNativeTitleBarInStandalone();
    resized();
    // One call per second to timerCallback.
    startTimer (1000);
}

ZkPluginAudioProcessorEditor::~ZkPluginAudioProcessorEditor()
{
    // The size is stored whatever storesSize says, so the next editor opens at this size.
    processor.windowWidth = getWidth();
    processor.windowHeight = getHeight();
    pageSlider.removeListener (this);
    // The tooltip window must not keep pointing at the look and feel once the editor goes.
    tooltipWindow.setLookAndFeel (nullptr);
}

void ZkPluginAudioProcessorEditor::configureCards()
{
    compCard.setTitle ("COMPRESSOR");
    compCard.setModuleColour (compColour);
    compCard.setPowerParameter (ParamId::isCompOn);
    compCard.addKnob ("COMPRESSION", IconGlyphs::comp, ParamId::compCompression, 0.0f, 1.0f, 0.01f);

    reverbCard.setTitle ("REVERB");
    reverbCard.setModuleColour (reverbColour);
    reverbCard.setPowerParameter (ParamId::isReverbOn);
    reverbCard.addKnob ("LEVEL", IconGlyphs::volumeAlt, ParamId::reverbLevel, 0.0f, 1.0f, 0.01f);
    reverbCard.addSpilloverButton (ParamId::isReverbSpillOverOn);
}

void ZkPluginAudioProcessorEditor::configureDefaultLookAndFeel()
{
    // Everything drawn with a font that names no typeface uses the program's own sans-serif typeface.
    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    // This changes the process-wide default look and feel, so it reaches every component that has
    // none of its own.
    look.setDefaultSansSerifTypeface (vdsTypeface());
    look.setColour (juce::ResizableWindow::backgroundColourId, panelColour);
    look.setColour (juce::ComboBox::backgroundColourId, panelColour);
    look.setColour (juce::TextButton::buttonColourId, panelColour);
    look.setColour (juce::PopupMenu::backgroundColourId, baseColour);
    look.setColour (juce::PopupMenu::highlightedBackgroundColourId, baseColour.brighter (0.1f));
    look.setColour (juce::ListBox::backgroundColourId, transparentColour);
    look.setColour (juce::ScrollBar::thumbColourId, textColour);
}

void ZkPluginAudioProcessorEditor::useNativeTitleBarInStandalone()
{
    if (! processor.isRunningStandalone())
        return;

    // The main window may not exist yet while the editor is built: three attempts, 5 ms apart.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (auto* window = dynamic_cast<juce::DocumentWindow*> (juce::TopLevelWindow::getTopLevelWindow (0)))
        {
            window->setUsingNativeTitleBar (true);
            return;
        }
        // No wait follows the last attempt, so the message thread waits at most 10 ms.
        if (attempt < 2)
            juce::Time::waitForMillisecondCounter (juce::Time::getMillisecondCounter() + 5);
    }
}

//==============================================================================
bool ZkPluginAudioProcessorEditor::CardSlot::isOn() const
{
    // A card with no power parameter, such as the tuner, counts as switched on.
    if (powerParameter == nullptr)
        return true;
    return powerParameter->load() != 0.0f;
}

std::vector<ZkPluginAudioProcessorEditor::CardSlot> ZkPluginAudioProcessorEditor::cardsOfPage (int page)
{
    const auto slot = [this] (juce::Component& card, const char* powerId) {
        // The raw parameter pointer is looked up anew on every call.
        return CardSlot { &card, powerId != nullptr ? processor.parameters.getRawParameterValue (powerId) : nullptr };
    };

    switch (page)
    {
        case 0:
            return { slot (tuner, nullptr) };
        case 2:
            return { slot (chorusCard, ParamId::isChorusOn), slot (phaserCard, ParamId::isPhaserOn) };
        case 3:
            return { slot (delayCard, ParamId::isDelayOn), slot (reverbCard, ParamId::isReverbOn) };
        // Page 1 and any value outside 0 to 3 show the compressor, overdrive and cab cards.
        default:
            return { slot (compCard, ParamId::isCompOn), slot (overdriveCard, ParamId::isOverdriveOn),
                     slot (cabCard, ParamId::isCabOn) };
    }
}

void ZkPluginAudioProcessorEditor::showPage()
{
    // Cards of every page are visited, so those of the other pages get hidden.
    for (int page = 0; page < numPages; ++page)
        for (const auto& slot : cardsOfPage (page))
            slot.card->setVisible (page == processor.currentPage.load());
}

int ZkPluginAudioProcessorEditor::getMaxEditorHeight() const
{
    const auto* top = getTopLevelComponent();
    // The display that holds the top-level window, not just the editor.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (top->getScreenBounds());
    if (display == nullptr || display->userArea.getHeight() <= 0)
        return std::numeric_limits<int>::max();
    // Example: a user area 1040 pixels high caps the editor at 894.
    return (int) (0.86 * display->userArea.getHeight());
}

void ZkPluginAudioProcessorEditor::resized()
{
    const auto cap = getMaxEditorHeight();
    // A too-tall editor shrinks to the cap, its width following the aspect ratio.
    if (cap < getHeight())
    {
        setBounds (getX(), getY(), (int) (cap * editorsize::aspectRatio), cap);
        return; // setBounds laid everything out again
    }

    // A host saving its project while the editor is open stores the size the user sees.
    if (storesSize)
    {
        processor.windowWidth = getWidth();
        processor.windowHeight = getHeight();
    }

    const auto w = getWidth();
    const auto h = getHeight();
    // Example: w = 1300 gives 14.9994, so the integer margin m is 14.
    panelMargin = (float) w * 0.011538f;
    const auto m = (int) panelMargin;

    ioSettings.setBounds (0, 0, w, h);

    const auto t = (int) (h * 0.1225);
    topBar.setBounds (0, 0, w, t);

    const auto a = (int) (h * 0.47);
    amp.setBounds (m, t, w - 2 * m, a);

    const auto ampBounds = amp.getBounds();
    const auto aw = (float) ampBounds.getWidth();
    const auto ah = (float) ampBounds.getHeight();
    const auto ay = (float) ampBounds.getY();
    // Each amp half is 49.2% of the amp width; the chorus and phaser cards on page 2 use the same
    // width.
    const auto halfWidth = (int) (aw * 0.492f);
    ampLeftArea = { m, t, halfWidth, a };
    ampRightArea = { w - m - halfWidth, t, halfWidth, a };
    const auto d1 = aw * 0.0787f;
    // Both circles are centred across the whole editor, at fixed shares of the amp's height.
    ampLargeCircle = { ((float) w - d1) * 0.5f, ah * 0.4468f + ay, d1, d1 };
    const auto d2 = aw * 0.0433f;
    ampSmallCircle = { ((float) w - d2) * 0.5f, ah * 0.0638f + ay, d2, d2 };

    // The effect row: only the current page's cards get new bounds.
    const auto y = t + m + a;
    // Example on the home page with w = 1300 and m = 14: d = 300, the compressor spans 14 to 314,
    // the overdrive 328 to 972 (width 644), and the cab starts at r = 986, one margin apart each.
    const auto d = (int) (w * 0.23078);
    const auto e = (int) (h * 0.22);
    const auto r = w - d - m;
    // Cards of other pages keep their old bounds; they are hidden anyway.
    switch (processor.currentPage.load())
    {
        case 0:
            tuner.setBounds (m, y, w - 2 * m, e);
            break;
        case 2:
            chorusCard.setBounds (m, y, halfWidth, e);
            phaserCard.setBounds (w - m - halfWidth, y, halfWidth, e);
            break;
        case 3:
            delayCard.setBounds (m, y, w - 3 * m - d, e);
            reverbCard.setBounds (r, y, d, e);
            break;
        default:
            compCard.setBounds (m, y, d, e);
            overdriveCard.setBounds (2 * m + d, y, w - 2 * d - 4 * m, e);
            cabCard.setBounds (r, y, d, e);
            break;
    }

    // The bottom bar takes all the height left below the effect row.
    bottomBar.setBounds (0, y + e, w, h - y - e);

    // The buttons start 2% below the bottom bar's top edge.
    const auto top = (int) (bottomBar.getY() * 1.02);
    const auto s = (int) (w * 0.05);
    const auto g = (int) (s * 0.09);
    // Four buttons of side s with three gaps g, centred: w = 1300 gives s = 65, g = 5 and left =
    // 512.
    const auto left = (int) ((w - 3 * g - 4 * s) * 0.5);
    for (int j = 0; j < numPages; ++j)
    {
        pageButtonAreas[(size_t) j] = { left + j * (s + g), top, s, s };
        pageButtons[(size_t) j].setBounds (pageButtonAreas[(size_t) j]);
    }

    // The pop-ups stop one margin above the amp panel's bottom.
    const auto popupHeight = (int) (ay + ah) - m;
    stageMode.setBounds (m, m, w - 2 * m, popupHeight);
    dynControl.setBounds (m, m, w - 2 * m, popupHeight);
}

//==============================================================================
void ZkPluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto page = processor.currentPage.load();
    // The fourth field starts at 0 and collects one bit per switched-on card.
    BackgroundKey key { getWidth(), getHeight(), page, 0, g.getInternalContext().getPhysicalPixelScaleFactor() };
    // Bits follow the card order of cardsOfPage: on page 2, chorus on and phaser off gives 1; both
    // on gives 3.
    int bit = 1;
    for (const auto& slot : cardsOfPage (page))
    {
        if (slot.isOn())
            key.powerBits |= bit;
        bit <<= 1;
    }

    // A new image is made only when size, page, scale or any card's power has changed.
    if (! (key == backgroundKey) || ! backgroundImage.isValid())
    {
        // Drawn at the screen's pixel density, so the cached picture is as sharp as a direct paint.
        const auto scale = juce::jmax (1.0f, key.scale);
        // An opaque image is enough since fillAll covers every pixel; each side is at least one
        // pixel.
        backgroundImage = juce::Image (juce::Image::RGB, juce::jmax (1, juce::roundToInt ((float) key.width * scale)),
                                       juce::jmax (1, juce::roundToInt ((float) key.height * scale)), false);
        juce::Graphics imageGraphics (backgroundImage);
        imageGraphics.addTransform (juce::AffineTransform::scale (scale));
        paintBackground (imageGraphics, page);
        backgroundKey = key;
    }

    // The image, possibly drawn at a higher pixel density, is scaled into the editor's bounds.
    g.drawImage (backgroundImage, getLocalBounds().toFloat());
    paintPageSelector (g);
}

void ZkPluginAudioProcessorEditor::paintBackground (juce::Graphics& g, int page)
{
    g.fillAll (panelColour.darker (0.12f));

    for (const auto& area : { ampLeftArea, ampRightArea })
    {
        panelShadow.drawForRectangle (g, area);
        g.setColour (panelColour);
        // The margin serves as the corner radius of every rounded panel.
        g.fillRoundedRectangle (area.toFloat(), panelMargin);
    }

    for (const auto& slot : cardsOfPage (page))
    {
        const auto bounds = slot.card->getBounds();
        panelShadow.drawForRectangle (g, bounds);
        // A card that is switched off is drawn darker.
        g.setColour (slot.isOn() ? panelColour : panelColour.darker (0.2f));
        g.fillRoundedRectangle (bounds.toFloat(), panelMargin);
    }

    juce::Path circles;
    circles.addEllipse (ampLargeCircle);
    circles.addEllipse (ampSmallCircle);
    drawCircleShadow (g, circles);
    g.setColour (panelColour);
    g.fillPath (circles);
}

void ZkPluginAudioProcessorEditor::drawCircleShadow (juce::Graphics& g, const juce::Path& circles)
{
    // The blur behind the circles is the costly part of the backgrounds: it is made once per layout and kept
    // as an image, so switching a card on or off redraws only the cheap gradient shadows.
    const auto area =
        (circles.getBounds().getSmallestIntegerContainer() + circleShadow.offset).expanded (circleShadow.radius + 1);
    // Rebuilt only when the circles' bounds change, that is after a layout, not after a page or
    // power change.
    if (circleShadowImage.isNull() || circleShadowBounds != circles.getBounds())
    {
        circleShadowImage = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics imageGraphics (circleShadowImage);
        imageGraphics.setOrigin (-area.getPosition());
        circleShadow.drawForPath (imageGraphics, circles);
        circleShadowBounds = circles.getBounds();
    }
    g.drawImageAt (circleShadowImage, area.getX(), area.getY());
}

void ZkPluginAudioProcessorEditor::paintPageSelector (juce::Graphics& g)
{
    const auto buttonHeight = (float) pageButtonAreas[0].getHeight();
    g.setFont (iconFont.withHeight (0.78f * buttonHeight));

    // One rounded pill behind all page buttons, from the first to the last.
    const auto pill = pageButtonAreas[0].getUnion (pageButtonAreas[numPages - 1]).toFloat();
    g.setColour (baseColour);
    g.fillRoundedRectangle (pill, 0.5f * buttonHeight);

    const auto page = processor.currentPage.load();
    for (int j = 0; j < numPages; ++j)
    {
        const auto& area = pageButtonAreas[(size_t) j];
        // The current page's glyph is drawn in the base colour on a filled circle, inverting the
        // others' colours.
        if (j == page)
        {
            g.setColour (textColour);
            g.fillEllipse (area.toFloat().reduced (0.05f * buttonHeight));
            g.setColour (baseColour);
        }
        else
        {
            g.setColour (textColour);
        }
        g.drawFittedText (pageGlyphs[(size_t) j], area, juce::Justification::centred, 1);
    }
}

//==============================================================================
void ZkPluginAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    // Asynchronous, so the parameter change and sliderValueChanged follow after this click is
    // handled.
    for (int j = 0; j < numPages; ++j)
        if (button == &pageButtons[(size_t) j])
            pageSlider.setValue (j, juce::sendNotificationAsync);
}

void ZkPluginAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &pageSlider)
        return;

    // The page is stored first, as resized, paint and showPage all read it.
    processor.currentPage = (int) pageSlider.getValue();
    resized();
    repaint();
    showPage();
}

void ZkPluginAudioProcessorEditor::timerCallback()
{
    // With two or more displays the window may have moved to a display of another height, so each
    // tick lays out again and repaints.
    if (juce::Desktop::getInstance().getDisplays().displays.size() >= 2)
    {
        resized();
        repaint();
    }
    else if (getMaxEditorHeight() < getHeight())
    {
        // On one display a layout is needed only when the editor has grown past the cap.
        resized();
    }
}
