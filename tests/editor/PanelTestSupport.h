#pragma once

// Driving the pop-up panels as a user does: clicks through a window, pixels of a fresh snapshot, MIDI
// through processBlock, and the stage-mode file on disk.
#include "BinaryData.h"
#include "processor/ZkPluginAudioProcessor.h"
#include "../support/TestHelpers.h"
#include "EditorTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace torva::test
{
inline juce::File stageModeFileOnDisk()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("TORVA").getChildFile ("Presets").getChildFile ("StageMode.json");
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

// Puts a panel on the (virtual) desktop, as a window of its own, so clicks reach it as they reach a user's.
inline void showOnDesktop (juce::Component& panel)
{
    panel.addToDesktop (0);
    panel.setVisible (true);
}

// Runs the message loop until the condition holds or a generous limit passes.
inline bool pumpUntil (const std::function<bool()>& done)
{
    for (int i = 0; i < 250 && ! done(); ++i)
        pumpMessages (20);
    return done();
}

// Colours within a small tolerance (anti-aliasing, blending in 8 bits).
inline bool isNear (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// A program change handed over by the audio thread; stage mode picks it up on the message thread.
inline void sendProgramChangeThroughProcessBlock (ZkPluginAudioProcessor& processor, int program)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (1, program), 0);
    processor.processBlock (buffer, midi);
}
} // namespace torva::test
