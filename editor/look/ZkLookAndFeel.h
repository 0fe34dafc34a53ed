#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of every panel. Buttons, sliders and combo boxes choose their drawing style from their component
// identifier:
//   "txt", "stxt"      text buttons with an outlined rounded rectangle, text at 0.7 / 0.64 of the height
//   "icn", "s_icn"     buttons (and toggles) drawn as a glyph at 0.9 / 0.63 of the height, no background
//   "b_icn"            big icon toggles, glyph at 0.85 of the height
//   "pwr"              power toggles: the power glyph whatever the button text
//   "cpslL", "cpslR"   the two halves of one split bar (low and high cut), value drawn from the inner end
//   "bdsl"             linear sliders whose value is drawn from the centre of the track
//   "setcb", "cabcb", "bigcb"  combo boxes of the device page, the cabinet chooser and the slot choosers
// Anything else gets the plain style. Icons are glyphs of the icon font; no bitmap is used.
class ZkLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ZkLookAndFeel();

    // Buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool enabled,
                      bool highlighted, bool down) override;

    // Text editors have no background and no outline of their own.
    void fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&) override {}
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}

    // File lists (impulse-response chooser)
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File& file,
                             const juce::String& filename, juce::Image* icon, const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                             int itemIndex, juce::DirectoryContentsDisplayComponent&) override;
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                     juce::TextEditor* filenameBox, juce::Button* goUpButton) override;
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour backgroundColour,
                                   bool isOpen, bool isMouseOver) override;

    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;

    // Pop-up menus
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    // Combo boxes
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;

    // Sliders
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;

    // An endless spinner: the progress and the text are ignored.
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;

    // The outline of "txt" and "stxt" buttons, shared with the standalone window's look.
    static void drawOutlinedButtonBackground (juce::Graphics&, juce::Button&, bool down);
    // A menu row's highlight and text colour, shared with the cabinet's pop-up look.
    static void preparePopupMenuItem (juce::Graphics&, const juce::LookAndFeel&, juce::Rectangle<int> area, bool lit);

    // How drawPopupMenuItem draws a row's text: what it shows (a name too long for the row shortened in its
    // middle), in which font and where.
    struct MenuItemText
    {
        juce::String text;
        juce::Font font;
        juce::Rectangle<int> area;
    };
    static MenuItemText layoutPopupMenuItem (juce::Rectangle<int> area, const juce::String& text, bool hasSubMenu);

private:
    // Sets the graphics font to the icon font at the given height.
    void useGlyphFont (juce::Graphics&, float height) const;

    juce::Font iconFont;
    juce::String powerGlyph;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZkLookAndFeel)
};

// Float comparison with an absolute tolerance of the smallest normal float and a relative one of the float
// epsilon (JUCE 7's approximatelyEqual takes no tolerance).
bool nearlyEqual (float a, float b) noexcept;
