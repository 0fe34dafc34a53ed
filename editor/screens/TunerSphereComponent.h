#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The moving part of the tuner page: a ring at the centre of the cents scale, a dot that moves sideways with
// the deviation (green within 3 cents, red-orange outside, gone without pitch) and the note letter with a
// small sharp sign in the middle. Message thread only.
class TunerSphereComponent : public juce::Component
{
public:
    TunerSphereComponent();

    void paint (juce::Graphics&) override;
    void resized() override;

    // An empty name clears the display (no letter, plain ring, no dot).
    void setNote (const juce::String& name, bool sharp, float cents);

    juce::Label noteLabel { "B", "B" };
    juce::Label accidentalLabel { "#", "#" };
    juce::Rectangle<float> ringArea;
    float ringThickness = 1.0f;
    juce::Colour ringColour;
    juce::Rectangle<float> dotArea;
    juce::Colour dotColour;
    float centsToPixels = 1.0f; // sideways shift of the dot per cent

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerSphereComponent)
};
