#pragma once

#include <juce_core/juce_core.h>

// Hands a file or web address to the desktop's opener (a browser for a page) without leaving a child process
// behind. JUCE's own launch forks and never waits, so every launch would leave a zombie until TORVA quits;
// here a shell starts the opener in the background and exits at once, and that shell is waited for, so the
// opener belongs to the system from then on. Message thread.
namespace detachedopen
{
// The openers tried in turn until one succeeds; each gets the address as its only argument.
const juce::StringArray& desktopOpeners();

// False when no shell could be started; whether an opener then succeeds is not known here.
bool open (const juce::String& address, const juce::StringArray& openers = desktopOpeners());
} // namespace detachedopen
