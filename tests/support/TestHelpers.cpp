/*
 * Shared helpers for tests. They wait on JUCE's message loop (waitUntil polls a condition and runs
 * the loop 5 ms at a time; runPendingMessages builds on it), make temporary folders, generate and
 * measure signals, capture log output and build byte strings for text-encoding tests.
 */
#include "TestHelpers.h"
#include "processor/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>

#include <dlfcn.h>

namespace torva::test
{
namespace
{
using XErrorHandler = int (*) (void*, void*);
// Returning zero lets Xlib carry on after the error.
int ignoreXError (void*, void*)
{
    return 0;
}
} // namespace

void ignoreXErrors()
{
    // A plug-in's host installs an X error handler; a test process has none, and Xlib's default one ends the
    // process on the first harmless error (JUCE asks for WM_STATE, which only a window manager creates).
    if (auto* library = ::dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto* setHandler = reinterpret_cast<XErrorHandler (*) (XErrorHandler)> (
                ::dlsym (library, "XSetErrorHandler")))
            setHandler (ignoreXError);
}

TemporaryFolder::TemporaryFolder (const std::string& prefix)
{
    // Named and made in one step: test programs running side by side never share (and delete) a folder.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (prefix + "-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    // mkdtemp replaces the XXXXXX inside pattern's own buffer, so afterwards pattern holds the
    // folder's real name.
    if (::mkdtemp (pattern.data()) != nullptr)
        folder = juce::File (pattern);
    else
        ADD_FAILURE() << "no temporary folder could be made in " << pattern << ": " << std::strerror (errno);
}

TemporaryFolder::~TemporaryFolder()
{
    // A default File means the folder was never made, so nothing is deleted.
    if (folder != juce::File())
        folder.deleteRecursively();
}

void writeTextFile (const juce::File& file, const juce::String& content)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (content);
}

void letTimePass (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        // After the deadline the condition is checked once more, so one that came true during the
        // last dispatch still counts.
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

void runPendingMessages()
{
    // A marker posted behind what is queued runs after it; a few rounds take in the messages those post.
    for (int round = 0; round < 3; ++round)
    {
        // Shared, so the flag outlives this call when the wait times out and the callback runs
        // later.
        auto reached = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([reached] { reached->store (true); });
        waitUntil ([&] { return reached->load(); });
    }
}

void fillSine (juce::AudioBuffer<float>& buffer, double frequency, double sampleRate, float amplitude, int startSample)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i,
                              amplitude
                                  * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency
                                                      * (double) (startSample + i) / sampleRate));
}

float peakOf (const juce::AudioBuffer<float>& buffer, int channel)
{
    return buffer.getMagnitude (channel, 0, buffer.getNumSamples());
}

float rmsOf (const float* samples, int numSamples)
{
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += (double) samples[i] * samples[i];
    // An empty range gives 0 instead of dividing by zero.
    return numSamples > 0 ? (float) std::sqrt (sum / numSamples) : 0.0f;
}
std::vector<float> noise (int numSamples, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> v ((size_t) numSamples);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

std::vector<float> pluckedNotes (int numSamples, double sampleRate, unsigned seed)
{
    constexpr double twoPi = 6.283185307179586, noteLength = 0.3;
    const double notes[] = { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 220.0, 123.47, 440.0, 659.26 };
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> pick (-1.0e-3, 1.0e-3);
    std::vector<float> v ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = (double) i / sampleRate;
        // A new note starts every 0.3 s: at 48 kHz, sample 20000 is t ≈ 0.4167 s, note 1 (110 Hz),
        // about 0.117 s old.
        const auto note = (size_t) (t / noteLength);
        const double age = t - (double) note * noteLength;
        const double f0 = notes[note % std::size (notes)];
        double x = 0.0;
        for (int k = 1; k <= 8; ++k)
            x += std::exp (-age * (3.0 + 1.5 * k)) * std::sin (twoPi * f0 * k * age) / k;
        // The small random offset of at most 0.001 makes the signal depend on the seed.
        v[(size_t) i] = (float) (0.3 * x + pick (rng));
    }
    return v;
}

std::vector<float> impulse (int numSamples, int at)
{
    std::vector<float> v ((size_t) numSamples, 0.0f);
    v[(size_t) at] = 1.0f;
    return v;
}

float peakIn (const std::vector<float>& samples, int from, int to)
{
    float peak = 0.0f;
    // Both bounds are clamped to the vector, so a range reaching outside it only narrows.
    for (int i = std::max (0, from); i < std::min ((int) samples.size(), to); ++i)
        peak = std::max (peak, std::abs (samples[(size_t) i]));
    return peak;
}

bool isStageModePortHeldElsewhere()
{
    // Bound the way the processor binds it: without port reuse.
    juce::DatagramSocket probe (false);
    probe.setEnablePortReuse (false);
    // A failed bind means some other socket already holds the port.
    return ! probe.bindToPort (stageModeOscPort);
}
int countOf (const std::string& text, const std::string& part)
{
    int count = 0;
    // Matches do not overlap ("aa" in "aaa" counts 1), and an empty part counts 0 rather than
    // matching at every position.
    for (auto at = text.find (part); ! part.empty() && at != std::string::npos; at = text.find (part, at + part.size()))
        ++count;
    return count;
}

std::string captureLogOutput (const std::function<void()>& action)
{
    const bool wasEnabled = isConsoleLogEnabled();
    setConsoleLogEnabled (true);
    // Flushing before capture keeps earlier output out; flushing after brings everything the
    // action printed in.
    std::fflush (stdout);
    testing::internal::CaptureStdout();
    action();
    std::fflush (stdout);
    auto output = testing::internal::GetCapturedStdout();
    setConsoleLogEnabled (wasEnabled);
    return output;
}

std::string repeatedBytes (const std::string& bytes, int times)
{
    std::string all;
    // A negative count reserves nothing, and the loop then gives an empty string.
    all.reserve (bytes.size() * (size_t) juce::jmax (0, times));
    for (int i = 0; i < times; ++i)
        all += bytes;
    return all;
}

std::string utf16Bytes (const std::string& utf8, bool bigEndian)
{
    const auto text = juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
    // The byte-order mark comes first, in the chosen byte order.
    std::string bytes (bigEndian ? "\xfe\xff" : "\xff\xfe");
    const auto add = [&] (juce::uint32 unit)
    {
        const char high = (char) (unit >> 8), low = (char) (unit & 0xff);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    };
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = (juce::uint32) *p;
        if (c < 0x10000)
            add (c);
        else
        {
            // A character above U+FFFF becomes a surrogate pair: U+1F600 leaves 0xF600, whose
            // upper bits give 0xD83D and lower ten bits 0xDE00.
            add (0xd800 + ((c - 0x10000) >> 10));
            add (0xdc00 + ((c - 0x10000) & 0x3ff));
        }
    }
    return bytes;
}
} // namespace torva::test
