#pragma once

#include <juce_core/juce_core.h>

// True only for a regular file (a link is followed). Everything the program reads as an impulse response,
// preset or stage-mode file is checked with this first: opening a named pipe or a device for reading can
// block for ever, and a damaged state or a stray file in a data folder must never freeze the host.
bool isRegularFile (const juce::File& file);
