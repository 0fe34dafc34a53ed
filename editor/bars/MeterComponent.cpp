#include "editor/bars/MeterComponent.h"

#include "editor/bars/MeterScale.h"
#include "editor/look/GuiConstants.h"
#include "processor/ZkPluginAudioProcessor.h"

MeterComponent::MeterComponent (ZkPluginAudioProcessor& p, int index, bool ramp)
    : processor (&p)
    , meterIndex (index)
    , levelRamp (ramp)
{
    setOpaque (true);
}

void MeterComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (gui::baseColour);

    const auto scale = MeterScale::forLevel (processor->meters.getLevel (meterIndex), w);
    if (levelRamp)
    {
        g.setColour (gui::compColour);
        g.fillRect (0, 0, scale.barWidth, h);
        g.setColour (gui::accentColour.withAlpha (scale.greenAlpha));
    }
    else
    {
        g.setColour (gui::accentColour);
    }
    g.fillRect (0, 0, scale.barWidth, h);

    if (scale.atFullScale)
    {
        clipHeld = true;
        clipHoldCount = clipHoldRepaints;
    }

    if (clipHeld)
    {
        const int markWidth = (int) (0.034f * (float) w);
        g.setColour (gui::ampColour);
        g.fillRect (w - markWidth, 0, markWidth, h);
        if (clipHoldCount-- <= 1)
            clipHeld = false;
    }
}

void MeterComponent::mouseDown (const juce::MouseEvent&)
{
    clipHeld = false;
    repaint();
}
