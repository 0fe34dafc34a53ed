#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <string>
#include <vector>

namespace torva::test
{
// Keeps Xlib from ending the test process on a harmless X error (see the definition). Tests that show windows
// call it first.
void ignoreXErrors();

// A fresh folder of its own in the temporary directory, removed when the object goes.
struct TemporaryFolder
{
    explicit TemporaryFolder (const std::string& prefix = "torva-test");
    ~TemporaryFolder();
    juce::File folder;
};

// Writes a small text file, creating its folders.
void writeTextFile (const juce::File& file, const juce::String& content);

// Runs the message loop for a set time on purpose: to check that something does NOT happen within it, or to space
// events by a time that is itself what the test is about. Never to wait for something: waitUntil does that.
void letTimePass (int milliseconds);

// Runs the message loop until the condition holds. The limit is generous: only a fault reaches it, so a slow
// machine (or a sanitizer build) never fails a test that a fast one passes. True when the condition held.
constexpr int faultTimeoutMs = 20000;
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = faultTimeoutMs);

// Runs the message loop until everything posted to it so far has run, and what that posted in turn: the
// asynchronous updates of attachments, sliders and components. Timers are not waited for.
void runPendingMessages();

// A sine of the given frequency and amplitude written into every channel.
void fillSine (juce::AudioBuffer<float>& buffer, double frequency, double sampleRate, float amplitude,
               int startSample = 0);

float peakOf (const juce::AudioBuffer<float>& buffer, int channel);

// Seeded white noise in -0.5..0.5, a unit impulse, and the peak of a stretch of samples.
std::vector<float> noise (int numSamples, unsigned seed);
std::vector<float> impulse (int numSamples, int at = 0);
float peakIn (const std::vector<float>& samples, int from, int to);
float rmsOf (const float* samples, int numSamples);

// Plucked guitar notes, a new one every 0.3 s (each a sum of decaying harmonics, the higher ones dying faster),
// with a little pick noise: real playing for comparing a fast form of a filter with its plain one.
std::vector<float> pluckedNotes (int numSamples, double sampleRate, unsigned seed);

// The UDP port stage mode listens on. Asked while no processor of this test program exists, true means
// another program (a running TORVA, a plug-in host) holds it: the tests that need it skip with that message.
constexpr int stageModeOscPort = 9093;
bool isStageModePortHeldElsewhere();
constexpr const char* stageModePortHeldMessage =
    "UDP port 9093 is held by another program (a running TORVA or a plug-in host?); "
    "the stage-mode OSC tests need it free and are skipped";
// How often part occurs in text (occurrences do not overlap): log lines counted in captured output.
int countOf (const std::string& text, const std::string& part);

// What the action writes to standard output, with the program's log switched on meanwhile (the test programs
// keep it off unless TORVA_TEST_LOG is set).
std::string captureLogOutput (const std::function<void()>& action);

// `bytes` written `times` over, as raw bytes for a file (valid UTF-8 or not: juce::String would not say).
std::string repeatedBytes (const std::string& bytes, int times);

// UTF-8 text as a file of UTF-16 with its byte-order mark, as an editor saves it: a character beyond U+FFFF
// (an emoji) as a surrogate pair.
std::string utf16Bytes (const std::string& utf8, bool bigEndian);

} // namespace torva::test
