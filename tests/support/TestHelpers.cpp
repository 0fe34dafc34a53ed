#include "TestHelpers.h"
#include "processor/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace torva::test
{
TemporaryFolder::TemporaryFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("torva-test", "", false))
{
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}

void writeTextFile (const juce::File& file, const juce::String& content)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (content);
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void fillSine (juce::AudioBuffer<float>& buffer, double frequency, double sampleRate, float amplitude, int startSample)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency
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

std::vector<float> impulse (int numSamples, int at)
{
    std::vector<float> v ((size_t) numSamples, 0.0f);
    v[(size_t) at] = 1.0f;
    return v;
}

float peakIn (const std::vector<float>& samples, int from, int to)
{
    float peak = 0.0f;
    for (int i = std::max (0, from); i < std::min ((int) samples.size(), to); ++i)
        peak = std::max (peak, std::abs (samples[(size_t) i]));
    return peak;
}

bool isStageModePortHeldElsewhere()
{
    // Bound the way the processor binds it: without port reuse.
    juce::DatagramSocket probe (false);
    probe.setEnablePortReuse (false);
    return ! probe.bindToPort (stageModeOscPort);
}
std::string captureLogOutput (const std::function<void()>& action)
{
    const bool wasEnabled = isConsoleLogEnabled();
    setConsoleLogEnabled (true);
    std::fflush (stdout);
    testing::internal::CaptureStdout();
    action();
    std::fflush (stdout);
    auto output = testing::internal::GetCapturedStdout();
    setConsoleLogEnabled (wasEnabled);
    return output;
}
} // namespace torva::test
