#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Times a message a component shows for a while in place of what it normally says (a refused entry, a failed
// screenshot), then has the owner put its own text back. The owner shows the message and calls start();
// onEnd is called once the message has shown for showMs, or at once by end(). Time is read from clock, the
// millisecond counter unless a test gives its own, by a timer that runs only while a message shows.
// Message thread only.
class PassingNotice : private juce::Timer
{
public:
    static constexpr juce::uint32 showMs = 4000;

    ~PassingNotice() override { stopTimer(); }

    // Counts showMs from now; a message shown again while one shows gets the whole time again.
    void start();
    // Ends the message now: onEnd is called when one shows.
    void end();
    bool isShowing() const noexcept { return showing; }

    std::function<void()> onEnd = [] {};
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

private:
    void timerCallback() override;

    juce::uint32 shownAt = 0;
    bool showing = false;
};
