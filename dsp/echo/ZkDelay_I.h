#pragma once

#include "dsp/common/StageSupport.h"
#include "dsp/common/AudioHandOff.h"
#include "dsp/echo/SpillOverTail.h"
#include "dsp/echo/TailSwitch.h"
#include "dsp/filters/BiquadFilter.h"
#include "dsp/common/DelayLine.h"
#include "dsp/common/LevelGlide.h"
#include "dsp/common/Lfo.h"

#include <array>
#include <atomic>

// Tempo-based echo: a note division of the tempo in use, changes of time gliding over 50 ms. The tempo in use
// is delayBpm, or in a plug-in with Sync on the host's tempo once the host has reported one. Digital repeats are
// clean; analog repeats add a slowly modulated second tap and pass a high-pass and a low-pass in the feedback
// path. Two channels echo separately or ping-pong. With spill-over on, switching off lets the repeats ring
// for 15 s of audio without new input. Nothing steps: the input level and the feedback glide, the echo time's
// straight glide has its corners rounded, switching fades the input into and out of the lines and the repeats
// out of the output (a switch-off without spill-over, the end of a tail, and a switch-on that clears the
// repeats still sounding, after they have faded).
//
// Threads: parameter callbacks (any thread, the audio thread included) and the host tempo (audio thread, from
// the processor's play-head step) only store atomics; a new echo time
// and a reset asked for by switching on are taken up by the next block. The lines are sized by prepare() for
// the longest echo at the prepared rate (six seconds of samples each), so a reset clears only the history
// that the current echo time can reach and clears further back just before the echo time first reaches
// there: the output is that of a complete clear. The lines' memory is handed out by the system page by page;
// while the delay is on, every page is mapped ahead off the audio thread (at set-up, when the delay is switched
// on from the message thread, or by a timer on the message thread after it was switched on elsewhere), so the
// audio thread's first pass through the lines takes no page faults.
class ZkDelay_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int numDivisions = 15;
    static const std::array<float, numDivisions> divisions;

    ZkDelay_I();
    ~ZkDelay_I() override;

    void bindParameters (juce::AudioProcessorValueTreeState& state);
    void prepare (double sampleRate);
    void reset();
    void process (float* const* channels, int numSamples, int numChannels, bool tailOnly, bool stereoInput);
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void updateDelayTime();

    // The host's tempo as reported, fractions included, handed over by the processor whenever the host reports
    // one (audio thread). It is followed while isDelaySyncOn is on, whether or not an editor is open.
    void followHostTempo (double beatsPerMinute) noexcept;
    // The tempo the echo time comes from: the host's (held to the tempo knob's 40 to 180) while syncing with
    // a known host tempo, else delayBpm. Any thread.
    float tempoInUse() const noexcept;

    // Samples a line needs at this rate for the longest echo (four beats at the slowest tempo) and the
    // modulated tap beyond it.
    static int lineCapacityFor (double sampleRate) noexcept;

    bool isOn() const noexcept { return isSwitchOn (isDelayOn); }
    // Whether the switched-off delay still sounds: a spill-over tail, or the repeats fading out. The processor
    // runs it with tailOnly while this holds.
    bool isTailActive() const noexcept { return tail.isActive() || switching.isSounding(); }

    // Tap-tempo timestamps in milliseconds of the high-resolution counter (message thread).
    double lastTapMs = juce::Time::getMillisecondCounterHiRes();
    double previousTapMs = 0.0;

    std::atomic<float> sampleRate { 48000.0f };
    std::atomic<float> inputLevel { 0.049407f }; // (16^0.2 - 1) / 15
    std::atomic<float> feedback { 0.175f };
    std::atomic<float> bpm { 80.0f };
    // The host's last reported tempo, 0 while none is known.
    std::atomic<float> hostTempo { 0.0f };
    std::atomic<float> division { 1.0f };
    std::atomic<int> stereoMode { 0 };
    std::atomic<int> analogMode { 0 };
    std::array<DelayLine, 2> lines { DelayLine (lineCapacityFor (48000.0)), DelayLine (lineCapacityFor (48000.0)) };
    std::atomic<float> samplesPerMs { 48.0f };
    std::atomic<int> glideRemaining { 2400 };
    std::atomic<float> targetDelay { 36000.0f };
    float currentDelay = 0.0f;
    Lfo lfo;
    std::array<BiquadFilter, 2> lowPass;
    std::array<BiquadFilter, 2> highPass;
    SpillOverTail tail;

    // Whether every page of the lines is mapped, so the audio thread takes no fault in them. Not on the audio
    // thread.
    bool areLinePagesMapped() const;

private:
    void clearState() noexcept;
    void settleGains() noexcept;
    void processRun (float* const* channels, int numSamples, int numChannels, bool stereoInput) noexcept;
    // Not on the audio thread.
    void mapLinePages();
    float delayTimeFor (float rate, float beatsPerMinute, float beats) const noexcept;
    static float divisionFor (float index) noexcept;

    // Echo time the audio thread glides towards; a new one is taken up at the next block after glideRequest.
    float activeTarget = 36000.0f;
    HandOff<void> glideRequest;
    HandOff<void> resetRequest;

    // Audio thread: the echo time after its corners are rounded, the level and feedback glides, and the switch
    // (its fades take the input into and out of the lines, the repeats out of the output).
    double roundedDelay = 36000.0;
    double roundingCoefficient = 0.0;
    LevelGlide levelGlide, feedbackGlide;
    TailSwitch switching;

    // Set-up and page mapping exclude each other (neither runs on the audio thread); fresh lines are unmapped.
    juce::CriticalSection lineSetUpLock;
    bool linePagesMapped = false;
    HandOff<void> pageMappingRequest;

    juce::AudioProcessorValueTreeState* boundState = nullptr;
    std::atomic<float>* isDelayOn = nullptr;
    std::atomic<float>* isDelaySyncOn = nullptr;
    std::atomic<float>* isDelayDigitalAnalog = nullptr;
    std::atomic<float>* isDelayMonoStereo = nullptr;
    std::atomic<float>* isDelaySpillOverOn = nullptr;
    std::atomic<float>* delayLevel = nullptr;
    std::atomic<float>* delayFeedback = nullptr;
    std::atomic<float>* delayTimeDivision = nullptr;
    std::atomic<float>* delayBpm = nullptr;

    // Maps the lines' pages on the message thread after the delay was switched on from another thread.
    struct PageMapper : juce::Timer
    {
        explicit PageMapper (ZkDelay_I& d)
            : delay (d)
        {
        }
        void timerCallback() override
        {
            if (delay.pageMappingRequest.take())
                delay.mapLinePages();
        }
        ZkDelay_I& delay;
    };
    PageMapper pageMapper { *this };

    JUCE_DECLARE_NON_COPYABLE (ZkDelay_I)
};
