// One tick of the top bar's modified check (once a second on the message thread), with a real preset active and
// with an active file far larger than a preset can be, as a hostile host state may name one. The oversized file
// must cost no more than the real preset: it is refused by its size, never read.
//
// The message thread's work behind a large impulse response (run under Xvfb): the bar's one-second tick while the
// active preset names a 5.46 s, 384 kHz stereo float response and another one plays, and a click on the cabinet's
// Next that lands on that response. Both report the longest iteration (longest_ms), the stall a player would feel.
#include "bench/BenchSupport.h"

#include "editor/bars/PresetModifiedCheck.h"
#include "editor/bars/TopBarComponent.h"
#include "editor/cards/CabComponent.h"
#include "processor/ZkPluginAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <chrono>

namespace
{
void BM_PresetModifiedCheck (benchmark::State& state)
{
    static BenchHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    ZkPluginAudioProcessor processor;
    auto active = processor.presetFolder.getChildFile ("Default.xml");
    if (state.range (0) != 0)
    {
        // A file is never made active unless it reads as a preset: this one grows on disk afterwards.
        const auto preset = active;
        active = processor.presetFolder.getChildFile ("Huge.xml");
        preset.copyFileTo (active);
        processor.loadPreset (active, false, false);
        juce::FileOutputStream out (active);
        out.setPosition (100 * 1024 * 1024); // sparse: 100 MB on paper, nothing on disk
        out.writeByte (0);
    }
    processor.loadPreset (active, false, false);

    PresetModifiedCheck check (processor);
    for (auto _ : state)
        benchmark::DoNotOptimize (check.differsFromActivePreset());

    state.SetLabel (state.range (0) != 0 ? "oversized file" : "real preset");
    if (state.range (0) != 0)
        active.deleteFile();
}

// The longest response the cabinet takes: 2^21 frames at 384 kHz, two channels of 32-bit floats (16 MB), a
// decaying noise so that every check reads it to the end.
juce::File writeLargestResponse (const juce::File& folder)
{
    constexpr double rate = 384000.0;
    constexpr int frames = 2096640; // 5.46 s
    const auto file = folder.getChildFile ("Largest.wav");
    if (file.getSize() > (juce::int64) frames * 8)
        return file;

    juce::AudioBuffer<float> samples (2, frames);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            samples.setSample (c, i, (random.nextFloat() - 0.5f) * std::exp (-(float) i / (float) rate * 4.0f));

    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (samples, 0, frames);
    return file;
}

// Runs one iteration's work after its untimed set-up and keeps the longest time any iteration took.
template <typename SetUp, typename Work>
void timeLongest (benchmark::State& state, SetUp&& setUp, Work&& work)
{
    double longest = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        setUp();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        work();
        longest = std::max (
            longest, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }
    state.counters["longest_ms"] = longest;
}

void BM_ModifiedMarkTickWithLargestResponse (benchmark::State& state)
{
    static BenchHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    ZkPluginAudioProcessor processor;
    const auto largest = writeLargestResponse (processor.irFolder);
    const auto preset = processor.presetFolder.getChildFile ("User").getChildFile ("Largest.xml");
    processor.cabinet.setImpulseResponseFile (largest);
    processor.savePreset (preset);
    processor.loadPreset (preset, true, true);
    processor.cabinet.setImpulseResponseFile (processor.irFolder.getChildFile ("CHP_BritClassic.wav"));

    TopBarComponent bar (processor);
    const auto nothing = [] {};
    timeLongest (state, nothing, [&] { bar.timerCallback(); });
}

void BM_CabinetNextOntoLargestResponse (benchmark::State& state)
{
    static BenchHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    ZkPluginAudioProcessor processor;
    const auto largest = writeLargestResponse (processor.irFolder);
    const auto before = processor.irFolder.getChildFile ("CHP_VocsClassic.wav");
    CabComponent card (processor);

    // Next from the response listed just before the largest one, then the box's notification as it arrives.
    const auto backToBefore = [&] { processor.cabinet.setImpulseResponseFile (before); };
    const auto next = [&]
    {
        card.nextButton.onClick();
        card.comboBoxChanged (&card.irBox);
    };
    timeLongest (state, backToBefore, next);
    if (processor.cabinet.getImpulseResponseFile() != largest)
        state.SkipWithError ("Next did not reach the largest response");
}
} // namespace

BENCHMARK (BM_PresetModifiedCheck)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ModifiedMarkTickWithLargestResponse)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_CabinetNextOntoLargestResponse)->Unit (benchmark::kMillisecond)->Iterations (20);
