/*
 * Panel of ten rows of control targets, each with an on switch, a name, and rhythm and lead
 * sliders, plus a master switch and the balance and smoothing sliders at the sides. Every switch
 * and slider is bound to a processor parameter through an attachment kept as a member. The rows
 * sit in rowsContainer inside a viewport that scrolls them, and their sliders leave the wheel
 * alone for that reason. showSwitchStates recolours the labels, tracks and scroll thumb from the
 * switches' states; it runs once in the constructor and again on every switch click. resized
 * derives all sizes from the width, apart from the bottom caption band, which follows the height.
 */
#include "editor/screens/DynControlComponent.h"

#include "dsp/common/ParameterIds.h"
#include "editor/cards/CardComponent.h"
#include "editor/look/FontFit.h"
#include "editor/look/GuiConstants.h"

#include <cmath>

namespace
{
// Row texts, parallel to the rows' colours.
const char* const rowNames[DynControlComponent::numRows] = { "CH1 GAIN",  "CH1 VOLUME", "CH2 GAIN",  "CH2 VOLUME",
                                                             "OD DRIVE",  "OD LEVEL",   "CHR LEVEL", "PHR LEVEL",
                                                             "DLY LEVEL", "REV LEVEL" };

// No text box; the value shows in a pop-up while dragging and on hover.
void setUpSlider (juce::Slider& slider, juce::Slider::SliderStyle style, juce::Component& popupParent)
{
    slider.setSliderStyle (style);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // The value pop-up opens inside this panel while dragging and on hover, and goes 2000 ms after
    // a hover.
    slider.setPopupDisplayEnabled (true, true, &popupParent, 2000);
}

void setRangeAndText (juce::Slider& slider, double min, double max, double step,
                      std::function<juce::String (double)> textFromValue)
{
    slider.setRange (min, max, step);
    // Supplies the text of the value pop-up.
    slider.textFromValueFunction = std::move (textFromValue);
}
} // namespace

DynControlComponent::DynControlComponent (ZkPluginAudioProcessor& p)
    : processor (p)
{
    auto& tree = processor.parameters;

    // Only the scroll thumb shows; showSwitchStates colours it.
    lookAndFeel.setColour (juce::ScrollBar::backgroundColourId, gui::transparentColour);
    lookAndFeel.setColour (juce::ScrollBar::trackColourId, gui::transparentColour);
    // The panel's look-and-feel reaches children with none of their own, such as the viewport's
    // scroll bar.
    setLookAndFeel (&lookAndFeel);

    for (auto* label : headerLabels)
    {
        label->setJustificationType (juce::Justification::centred);
        label->setEditable (false, false, false);
        addAndMakeVisible (label);
    }

    closeButton.setName (gui::IconGlyphs::deleteIcon);
    closeButton.setButtonText (gui::IconGlyphs::deleteIcon);
    closeButton.setTooltip ("Close");
    closeButton.setComponentID ("icn");
    closeButton.setColour (juce::TextButton::textColourOffId, gui::textColour);
    closeButton.setColour (juce::TextButton::textColourOnId, gui::textColour.darker (0.05f));
    closeButton.onClick = [this]
    {
        // The parent is repainted where the panel was.
        if (auto* parent = getParentComponent())
            parent->repaint();
        setVisible (false);
    };
    addAndMakeVisible (closeButton);

    masterAttachment = std::make_unique<ButtonAttachment> (tree, ParamId::isDynControlOn, masterSwitch);
    masterSwitch.setButtonText (gui::IconGlyphs::power);
    masterSwitch.setComponentID ("b_icn");
    masterSwitch.setColour (juce::ToggleButton::tickColourId, gui::textColour);
    masterSwitch.setColour (juce::ToggleButton::tickDisabledColourId, gui::inactiveColour);
    // Recolours whenever the master switch is clicked.
    masterSwitch.onClick = [this] { showSwitchStates(); };
    addAndMakeVisible (masterSwitch);

    balanceAttachment = std::make_unique<SliderAttachment> (tree, ParamId::dynBal, balanceSlider);
    setUpSlider (balanceSlider, juce::Slider::LinearVertical, *this);
    setRangeAndText (balanceSlider, 0.0, 1.0, 0.01, balanceText);
    balanceSlider.setComponentID ("bdsl");
    addAndMakeVisible (balanceSlider);

    smoothAttachment = std::make_unique<SliderAttachment> (tree, ParamId::dynSmooth, smoothSlider);
    setUpSlider (smoothSlider, juce::Slider::LinearVertical, *this);
    setRangeAndText (smoothSlider, 0.0, 1.0, 0.01, truncatedPercentText);
    addAndMakeVisible (smoothSlider);

    // The viewport does not own the container, which is a member.
    rowsViewport.setViewedComponent (&rowsContainer, false);
    addAndMakeVisible (rowsViewport);

    for (int row = 0; row < numRows; ++row)
    {
        const auto i = (size_t) row;
        // Colours, names and parameter ids are all indexed by row.
        const auto colour = gui::dynamicControlTargetColours[i];

        rowLabels[i].setText (rowNames[i], juce::dontSendNotification);
        rowLabels[i].setJustificationType (juce::Justification::centredLeft);
        rowLabels[i].setEditable (false, false, false);
        rowsContainer.addAndMakeVisible (rowLabels[i]);

        rowSwitchAttachments[i] = std::make_unique<ButtonAttachment> (tree, ParamId::isDynOn[i], rowSwitches[i]);
        rowSwitches[i].setComponentID ("pwr");
        rowSwitches[i].setColour (juce::ToggleButton::tickColourId, colour);
        rowSwitches[i].setColour (juce::ToggleButton::tickDisabledColourId, colour.withAlpha ((juce::uint8) 0x80));
        rowSwitches[i].onClick = [this] { showSwitchStates(); };
        rowsContainer.addAndMakeVisible (rowSwitches[i]);

        rhythmAttachments[i] = std::make_unique<SliderAttachment> (tree, ParamId::dynRhytmVal[i], rhythmSliders[i]);
        leadAttachments[i] = std::make_unique<SliderAttachment> (tree, ParamId::dynLeadVal[i], leadSliders[i]);
        for (auto* slider : { &rhythmSliders[i], &leadSliders[i] })
        {
            setUpSlider (*slider, juce::Slider::LinearHorizontal, *this);
            // Decibel rows run from -12 to 12 dB in 0.5 steps; the others run from 0 to 1 as a
            // percentage.
            if (isDecibelRow (row))
            {
                setRangeAndText (*slider, -12.0, 12.0, 0.5, decibelText);
                slider->setComponentID ("bdsl");
            }
            else
            {
                setRangeAndText (*slider, 0.0, 1.0, 0.01, CardComponent::percentText);
            }
            // The wheel scrolls the rows: a slider passing under the pointer must not take it.
            slider->setScrollWheelEnabled (false);
            rowsContainer.addAndMakeVisible (slider);
        }
    }

    // Colours the rows once from the states the attachments loaded.
    showSwitchStates();
}

DynControlComponent::~DynControlComponent()
{
    // Detaches the panel from the lookAndFeel member before that member is destroyed.
    setLookAndFeel (nullptr);
}

//==============================================================================
juce::String DynControlComponent::decibelText (double value)
{
    // One decimal place: -12 reads "-12.0 dB".
    return juce::String (value, 1) + " dB";
}

juce::String DynControlComponent::truncatedPercentText (double value)
{
    // Truncates rather than rounds: 0.999 reads "99 %".
    return juce::String ((int) (value * 100.0)) + " %";
}

juce::String DynControlComponent::balanceText (double value)
{
    // A value that rounds to no lean either way reads as balanced too, never "0% Lead".
    const int amount = juce::roundToInt (std::abs (value - 0.5) * 100.0 * 2.0);
    if (amount == 0)
        return "Balanced";
    return juce::String (amount) + (value > 0.5 ? "% Lead" : "% Rhytm");
}

//==============================================================================
void DynControlComponent::showSwitchStates()
{
    // Switched off, the whole panel greys; each row keeps its own colour while it is on. The switches'
    // attachments call this on every change of their parameters, whoever makes it.
    const auto masterColour = masterSwitch.getToggleState() ? gui::textColour : gui::inactiveColour;
    for (auto* label : headerLabels)
        label->setColour (juce::Label::textColourId, masterColour);
    balanceSlider.setColour (juce::Slider::trackColourId, masterColour);
    smoothSlider.setColour (juce::Slider::trackColourId, masterColour);
    // The scroll bar is repainted only when the thumb colour really changes, since changing a
    // look-and-feel colour does not repaint anything by itself.
    if (lookAndFeel.findColour (juce::ScrollBar::thumbColourId) != masterColour)
    {
        lookAndFeel.setColour (juce::ScrollBar::thumbColourId, masterColour);
        rowsViewport.getVerticalScrollBar().repaint();
    }

    for (int row = 0; row < numRows; ++row)
    {
        const auto i = (size_t) row;
        const bool rowOn = rowSwitches[i].getToggleState();
        // A row's track and name follow its own switch: full colour when on, half alpha and the
        // inactive colour when off.
        const auto track = rowOn ? gui::dynamicControlTargetColours[i]
                                 : gui::dynamicControlTargetColours[i].withAlpha ((juce::uint8) 0x80);
        rhythmSliders[i].setColour (juce::Slider::trackColourId, track);
        leadSliders[i].setColour (juce::Slider::trackColourId, track);
        rowLabels[i].setColour (juce::Label::textColourId, rowOn ? gui::textColour : gui::inactiveColour);
    }
}

void DynControlComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    g.setColour (gui::panelColour);
    // cornerSize comes from the last resized.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, cornerSize);

    g.setColour (gui::panelShadeColour);
    // A shade is drawn behind the scrolling rows.
    g.fillRoundedRectangle (rowsViewport.getBounds().toFloat(), cornerSize);
}

void DynControlComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // For w = 1000: corner 11.81, d = 38 and e = 15, with the close button at (15, 15) and the
    // master switch at (947, 15).
    cornerSize = (float) (w * 0.01181);
    const int d = (int) (w * 0.038);
    const int e = (int) (d * 0.4);
    closeButton.setBounds (e, e, d, d);
    masterSwitch.setBounds (w - e - d, e, d, d);

    // The two vertical sliders in the side columns, their captions under them.
    const int c = (int) (w * 0.13);
    const int l = (int) (h * 0.1);
    balanceLabel.setBounds (w - c, h - l, c, l);
    smoothLabel.setBounds (0, h - l, c, l);
    for (auto* label : { &balanceLabel, &smoothLabel })
        label->setFont (juce::Font ((float) (l * 0.65)));

    // a is the top of the side sliders and the rows, below the header row; for w = 1000 it is 68.
    const int a = d + 2 * e;
    const int s = (int) (c * 0.16);
    // For w = 1000: c = 130 and s = 20, so the balance slider sits at x = 925 and the smoothing
    // slider at x = 55.
    balanceSlider.setBounds ((int) ((c - s) * 0.5 + w - c), a, s, h - l - a);
    smoothSlider.setBounds ((int) ((c - s) * 0.5), a, s, h - l - a);

    // The rows in the middle, their column captions above them.
    const int v = w - 2 * c;
    // The middle gets width v = w - 2c, which is 740 for w = 1000.
    rowsViewport.setBounds (c, a, v, (int) ((h - a) * 0.95));

    // The column captions run right to left from the viewport's right edge: with v = 740, lead is
    // at 604, rhythm at 338 and the name column at 190.
    const int p = (int) (v * 0.36);
    const int q = (int) (v * 0.2);
    leadLabel.setBounds (rowsViewport.getRight() - p, e, p, d);
    rhythmLabel.setBounds (leadLabel.getX() - p, e, p, d);
    paramLabel.setBounds (rhythmLabel.getX() - q, e, q, d);
    for (auto* label : { &leadLabel, &rhythmLabel, &paramLabel })
        label->setFont (juce::Font ((float) d));

    const int r = 2 * d;
    // The height is ten rows of r = 2d each, so the container holds exactly the numRows rows.
    rowsContainer.setSize ((int) (v * 0.985), 20 * d);
    // k is the switch column, from the viewport's left edge to the name column; it is 60 for w =
    // 1000.
    const int k = paramLabel.getX() - rowsViewport.getX();

    // One height for every row name, the largest at which the longest ("CH2 VOLUME") fits its column.
    const auto rowFont = gui::fitFont (juce::Font ((float) d), juce::StringArray (rowNames, numRows),
                                       (float) (q - rowLabels[0].getBorderSize().getLeftAndRight()));
    // Sliders are u high and t wide, centred in their column by gap and in their row by o. For d =
    // 38 and p = 266: u = 22, o = 27, t = 212 and gap = 27.
    const int u = (int) (d * 0.6);
    const int t = (int) (p * 0.8);
    const int gap = (int) ((p - t) * 0.5);
    const int o = (int) ((r - u) * 0.5);
    for (size_t i = 0; i < (size_t) numRows; ++i)
    {
        const int y = r * (int) i;
        rowSwitches[i].setBounds (0, y, k, r);
        rowLabels[i].setBounds (k, y, q, r);
        rowLabels[i].setFont (rowFont);
        rhythmSliders[i].setBounds (k + q + gap, y + o, t, u);
        // The lead slider sits in the next column at the same offset.
        leadSliders[i].setBounds (rhythmSliders[i].getX() + t + 2 * gap, y + o, t, u);
    }
}
