#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of the cabinet panel's pop-up menus: flat rows without ticks or arrows, a one-pixel frame.
class PopupLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PopupLookAndFeel() = default;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>& border) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupLookAndFeel)
};
