#pragma once

#include "editor/bars/BottomBarComponent.h"
#include "editor/bars/TopBarComponent.h"
#include "editor/cards/AmpComponent.h"
#include "editor/cards/CabComponent.h"
#include "editor/cards/DelayComponent.h"
#include "editor/cards/EffectCards.h"
#include "editor/look/ZkLookAndFeel.h"
#include "editor/popups/IOSettingsComponent.h"
#include "editor/screens/DynControlComponent.h"
#include "editor/screens/StageModeComponent.h"
#include "editor/screens/TunerComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

class ZkPluginAudioProcessor;

// The plug-in's editor, in the host and in the standalone window alike. It owns every panel, lays them out in
// proportion to its size (width:height 1.3), paints the backgrounds and shadows behind them and switches the
// four pages of effect cards (Tuner, Home, Mod, Echo). The page is the parameter fxVisible, carried by a hidden
// slider, so page buttons, automation and restored states all switch it the same way. Message thread only.
class ZkPluginAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Timer,
                                     public juce::Slider::Listener,
                                     public juce::Button::Listener
{
public:
    explicit ZkPluginAudioProcessorEditor (ZkPluginAudioProcessor&);
    ~ZkPluginAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Makes exactly the cards of the current page visible.
    void showPage();

    // 86 % of the usable height of the display that holds the editor; no cap without a display.
    int getMaxEditorHeight() const;

    static constexpr int numPages = 4;

private:
    void timerCallback() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;

    void configureCards();
    void configureDefaultLookAndFeel();
    void useNativeTitleBarInStandalone();
    void paintBackground (juce::Graphics&, int page);
    void paintPageSelector (juce::Graphics&);
    void drawCircleShadow (juce::Graphics&, const juce::Path& circles);

    // The cards of a page with their power switches (the tuner has none and counts as on). Pages other than
    // 0, 2 and 3 are the home page.
    struct CardSlot
    {
        juce::Component* card;
        const std::atomic<float>* powerParameter;
        bool isOn() const;
    };
    std::vector<CardSlot> cardsOfPage (int page);

    ZkPluginAudioProcessor& processor;
    ZkLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow { nullptr };
    float panelMargin = 30.0f;
    bool storesSize = false; // false until the stored size has been applied

    IOSettingsComponent ioSettings;
    StageModeComponent stageMode;
    DynControlComponent dynControl;
    TopBarComponent topBar;
    AmpComponent amp;
    juce::Rectangle<int> ampLeftArea, ampRightArea;
    juce::Rectangle<float> ampLargeCircle, ampSmallCircle;
    BottomBarComponent bottomBar;

    CompComponent compCard;
    OverdriveComponent overdriveCard;
    CabComponent cabCard;

    ChorusComponent chorusCard;
    PhaserComponent phaserCard;

    DelayComponent delayCard;
    ReverbComponent reverbCard;

    TunerComponent tuner;

    juce::DropShadow panelShadow;
    juce::DropShadow circleShadow;
    juce::Font iconFont;
    std::array<juce::String, numPages> pageGlyphs;
    std::array<juce::Rectangle<int>, numPages> pageButtonAreas;
    std::array<juce::TextButton, numPages> pageButtons;
    std::array<juce::String, numPages> pageNames { "Tuner", "Home", "Mod", "Echo" };
    juce::Slider pageSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> pageAttachment;

    // The backgrounds with their blurred shadows, drawn again only when what they show changes: the size, the
    // page or a card's power state. Blurring at every repaint is too slow at the largest sizes.
    struct BackgroundKey
    {
        int width = 0, height = 0, page = -1, powerBits = 0;
        float scale = 0.0f;
        bool operator== (const BackgroundKey& other) const
        {
            return width == other.width && height == other.height && page == other.page && powerBits == other.powerBits
                   && scale == other.scale;
        }
    };
    juce::Image backgroundImage;
    BackgroundKey backgroundKey;
    juce::Image circleShadowImage;
    juce::Rectangle<float> circleShadowBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZkPluginAudioProcessorEditor)
};
