/*
 * Turns one of the processor's peak levels into a drawn bar: refresh reads the level, builds a
 * MeterScale for the current width, ages the clip hold by the time since the previous reading and
 * repaints only on a visible change. paint draws the stored scale, resized rebuilds it for the new
 * width, and a click clears the clip mark.
 */
#include "editor/bars/MeterComponent.h"

#include "editor/look/GuiConstants.h"
#include "processor/ZkPluginAudioProcessor.h"

MeterComponent::MeterComponent (ZkPluginAudioProcessor& p, int index, bool ramp)
    : processor (&p)
    , meterIndex (index)
    , levelRamp (ramp)
{
    setOpaque (true);
}

void MeterComponent::refresh (juce::uint32 nowMs)
{
    // Capped at the hold time, so a first reading after lastReadingMs 0, or one after a long
    // pause, ends the hold at once without overflowing the int.
    const auto elapsedMs = (int) juce::jmin (nowMs - lastReadingMs, (juce::uint32) clipHoldMs);
    lastReadingMs = nowMs;

    shownLevel = processor->meters.getLevel (meterIndex);
    const auto next = MeterScale::forLevel (shownLevel, getWidth());
    const bool wasHeld = clipHeld;
    if (next.atFullScale)
    {
        clipHeld = true;
        clipHoldCount = clipHoldMs;
    }
    else if (clipHeld)
    {
        clipHoldCount -= elapsedMs;
        clipHeld = clipHoldCount > 0;
    }

    // Alpha only counts for ramp meters, since output meters never draw it.
    const bool changed = next.barWidth != shown.barWidth || (levelRamp && next.greenAlpha != shown.greenAlpha)
                         || clipHeld != wasHeld;
    shown = next;
    if (changed)
        repaint();
}

void MeterComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (gui::baseColour);

    if (levelRamp)
    {
        g.setColour (gui::compColour);
        g.fillRect (0, 0, shown.barWidth, h);
        g.setColour (gui::accentColour.withAlpha (shown.greenAlpha));
    }
    else
    {
        g.setColour (gui::accentColour);
    }
    g.fillRect (0, 0, shown.barWidth, h);

    if (clipHeld)
    {
        const int markWidth = (int) (0.034f * (float) w);
        g.setColour (gui::ampColour);
        g.fillRect (w - markWidth, 0, markWidth, h);
    }
}

void MeterComponent::resized()
{
    shown = MeterScale::forLevel (shownLevel, getWidth());
}

void MeterComponent::mouseDown (const juce::MouseEvent&)
{
    clipHeld = false;
    repaint();
}
