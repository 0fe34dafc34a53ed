#pragma once

#include "editor/bars/MeterScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZkPluginAudioProcessor;

// One level meter of the bottom bar: a bar over the last 40 dB of one of the processor's four peak levels
// (0 input left, 1 input right, 2 output left, 3 output right) and a clip mark that lights at full scale and
// stays for 9.8 s after the last full-scale reading, or until the meter is clicked. The bottom bar's timer
// hands it the time with each reading; the meter repaints only when the bar, its colour or the clip mark
// changes, and paint only draws what the last reading left, so extra repaints change nothing.
// Message thread; the levels are written by the audio thread and read here without a lock (a stale value
// shows until the next reading).
class MeterComponent : public juce::Component
{
public:
    static constexpr int clipHoldMs = 9800;

    MeterComponent (ZkPluginAudioProcessor& processor, int meterIndex, bool levelRamp);

    // Reads the level at nowMs (juce::Time::getMillisecondCounter or any other millisecond clock).
    void refresh (juce::uint32 nowMs);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    bool isClipShowing() const noexcept { return clipHeld; }

private:
    ZkPluginAudioProcessor* processor;
    int meterIndex;
    bool clipHeld = false;
    bool levelRamp;        // input meters: blue turning green with the level; output meters: plain green
    int clipHoldCount = 0; // milliseconds the clip mark has left
    juce::uint32 lastReadingMs = 0;
    float shownLevel = 0.0f;
    MeterScale shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};
