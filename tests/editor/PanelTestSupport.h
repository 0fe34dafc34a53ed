#pragma once

// The panel tests' additions to the editor fixture: a processor prepared for audio, blocks of a signal run
// through it, and pixel probes on snapshots.
#include "EditorFixture.h"

#include <cstdlib>

namespace torva::test
{
class PanelFixture : public EditorFixture
{
protected:
    PanelFixture()
    {
        processor.setPlayConfigDetails (2, 2, 48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
    }

    // Runs blocks of a signal (one value per sample index, the same in both channels) through processBlock
    // and returns the last block as it came out.
    template <typename Signal>
    juce::AudioBuffer<float> runBlocks (int numBlocks, Signal&& signal, int blockSize = 512)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = signal (samplesRun + i);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            samplesRun += blockSize;
            processor.processBlock (buffer, midi);
        }
        return buffer;
    }

    long long samplesRun = 0;
};

// True when the colours agree within a few steps per channel, alpha included (pixels are unpremultiplied).
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// True when some pixel inside the area has the colour: glyphs and text are drawn solid in their cores.
inline bool areaContains (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 3)
{
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (image.getPixelAt (x, y), colour, tolerance))
                return true;
    return false;
}

// A panel in a window of its own on the (virtual) desktop, so that clicks reach it through its peer.
struct OnScreen
{
    explicit OnScreen (juce::Component& c) : component (c)
    {
        component.addToDesktop (0);
        component.setVisible (true);
    }
    ~OnScreen() { component.removeFromDesktop(); }

    juce::Component& component;
};
} // namespace torva::test
