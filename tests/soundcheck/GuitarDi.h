#pragma once

#include <vector>

namespace torva::soundcheck
{
// A guitar's direct signal, synthesised so that every run hears the same playing: strummed chords,
// palm-muted chugs, a lead line and a held note, as a player tries a sound out. 48 kHz, mono.
struct GuitarDi
{
    static constexpr double sampleRate = 48000.0;
    static constexpr double heldNoteFrequency = 220.0;

    std::vector<float> samples;
    int playingEnd = 0;    // chords, chugs and lead line: [0, playingEnd)
    int heldNoteStart = 0; // the held note: [heldNoteStart, heldNoteEnd), a steady sine at -18 dBFS RMS
    int heldNoteEnd = 0;   // then silence, for the echoes and reverb to die away
};

GuitarDi makeGuitarDi();
} // namespace torva::soundcheck
