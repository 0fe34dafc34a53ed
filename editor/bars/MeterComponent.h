#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZkPluginAudioProcessor;

// One level meter of the bottom bar: a bar over the last 40 dB of one of the processor's four peak levels
// (0 input left, 1 input right, 2 output left, 3 output right) and a clip mark that lights at full scale and
// stays for 280 repaints, or until the meter is clicked. It repaints only when the bottom bar's timer asks,
// so the hold counts repaints. Message thread; the levels are written by the audio thread and read here
// without a lock (a stale value shows for one frame).
class MeterComponent : public juce::Component
{
public:
    static constexpr int clipHoldRepaints = 280;

    MeterComponent (ZkPluginAudioProcessor& processor, int meterIndex, bool levelRamp);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    bool isClipShowing() const noexcept { return clipHeld; }

private:
    ZkPluginAudioProcessor* processor;
    int meterIndex;
    bool clipHeld = false;
    bool levelRamp; // input meters: blue turning green with the level; output meters: plain green
    int clipHoldCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};
