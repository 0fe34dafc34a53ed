#pragma once

// What the panel tests add to the editor fixture: a processor prepared for audio, blocks of a signal run
// through it, pixel probes on snapshots, clicks through a window, MIDI through processBlock, and the
// stage-mode file on disk.
#include "BinaryData.h"
#include "EditorFixture.h"
#include "EditorTestSupport.h"
#include "dsp/common/ParameterIds.h"
#include "processor/ZkPluginAudioProcessor.h"
#include "../support/TestHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>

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

    // Switches every stage of the chain off: nothing then changes the level or mixes the sides. A new set-up
    // lets the switches rest off from the first block instead of fading out over it.
    void switchOffEveryStage()
    {
        for (const char* id :
             { ParamId::isAmpOn, ParamId::isCabOn, ParamId::isGateOn, ParamId::isCompOn, ParamId::isOverdriveOn,
               ParamId::isLowCutOn, ParamId::isHighCutOn, ParamId::isDelayOn, ParamId::isReverbOn, ParamId::isChorusOn,
               ParamId::isPhaserOn, ParamId::isDynControlOn })
            setParameter (id, 0.0f);
        processor.prepareToPlay (48000.0, 512);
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
    explicit OnScreen (juce::Component& c)
        : component (c)
    {
        component.addToDesktop (0);
        component.setVisible (true);
    }
    ~OnScreen() { component.removeFromDesktop(); }

    juce::Component& component;
};

inline juce::File stageModeFileOnDisk()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("TORVA")
        .getChildFile ("Presets")
        .getChildFile ("StageMode.json");
}

inline void writeDefaultStageModeFile()
{
    stageModeFileOnDisk().getParentDirectory().createDirectory();
    stageModeFileOnDisk().replaceWithData (BinaryData::StageMode_json, (size_t) BinaryData::StageMode_jsonSize);
}

// The current scene object as the file on disk holds it.
inline juce::var sceneOnDisk (int sceneNumber)
{
    return juce::JSON::parse (stageModeFileOnDisk())
        .getProperty ("scenes", {})
        .getProperty ("scene_" + juce::String (sceneNumber), {});
}

// A click in the middle of a child, delivered through the window it lies in.
inline void clickOn (juce::Component& child)
{
    clickAt (child, child.getLocalBounds().getCentre());
}

// Types into a label editable by one click as a user does: the click, the text, Return.
inline void typeInto (juce::Label& label, const juce::String& text)
{
    clickOn (label);
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr) << "one click opens the label for editing";
    editor->setText (text);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    runPendingMessages(); // the editor hands its return key on asynchronously
}

// Puts a panel on the (virtual) desktop, as a window of its own, so clicks reach it as they reach a user's.
inline void showOnDesktop (juce::Component& panel)
{
    panel.addToDesktop (0);
    panel.setVisible (true);
}

// The name the stage-mode tests know waitUntil by.
inline bool pumpUntil (const std::function<bool()>& done)
{
    return waitUntil (done);
}

// Colours within a small tolerance (anti-aliasing, blending in 8 bits).
inline bool isNear (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// A MIDI message handed over by the audio thread; stage mode picks it up on the message thread.
inline void sendThroughProcessBlock (ZkPluginAudioProcessor& processor, const juce::MidiMessage& message)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (message, 0);
    processor.processBlock (buffer, midi);
}

inline void sendProgramChangeThroughProcessBlock (ZkPluginAudioProcessor& processor, int program)
{
    sendThroughProcessBlock (processor, juce::MidiMessage::programChange (1, program));
}
} // namespace torva::test
