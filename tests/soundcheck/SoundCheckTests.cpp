// The sound check: every factory preset and Default played through the real processor with the same
// synthesised guitar, measured as a player's loudness meter would read them. The table it prints is the
// quick answer to "how do the presets sit against each other?" whenever a model, a response or a preset
// changes:   build/tests/torva_sound_check
#include <gtest/gtest.h>

#include "GuitarDi.h"
#include "LoudnessMeter.h"
#include "dsp/common/ParameterIds.h"
#include "processor/ZkPluginAudioProcessor.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace torva::soundcheck
{
namespace
{
// Rhythm and clean sounds sit at -18 LUFS; leads may stand up to 2 dB above them.
constexpr double targetLufs = -18.0, tolerance = 1.5, leadLift = 2.0, peakCeilingDb = -1.0;

struct Measurement
{
    double lufs, peakDb, thd;
};

struct Rendered
{
    std::vector<float> left, right;
};

const GuitarDi& guitar()
{
    static const GuitarDi di = makeGuitarDi();
    return di;
}

Rendered render (ZkPluginAudioProcessor& processor)
{
    const auto& di = guitar();
    constexpr int blockSize = 512;
    processor.prepareToPlay (GuitarDi::sampleRate, blockSize);

    Rendered out;
    const size_t total = di.samples.size();
    out.left.resize (total);
    out.right.resize (total);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < total; start += blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, total - start);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        buffer.copyFrom (0, 0, di.samples.data() + start, n); // a guitar on the first input
        processor.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), n, out.left.begin() + (long) start);
        std::copy_n (buffer.getReadPointer (1), n, out.right.begin() + (long) start);
    }
    return out;
}

Measurement measure (const Rendered& r)
{
    const auto& di = guitar();
    // The held note's middle second, clear of its fade-in and of the lead line's last echoes.
    const int from = di.heldNoteStart + (int) GuitarDi::sampleRate, to = from + (int) GuitarDi::sampleRate;
    return { integratedLoudness (r.left, r.right), samplePeakDb (r.left, r.right),
             totalHarmonicDistortion (r.left, from, to, GuitarDi::heldNoteFrequency, GuitarDi::sampleRate) };
}

// A processor in a fresh home (so it installs the factory data) with the given preset file loaded.
std::unique_ptr<ZkPluginAudioProcessor> processorWith (const juce::String& presetName)
{
    auto processor = std::make_unique<ZkPluginAudioProcessor>();
    const auto file = presetName == "Default"
                          ? processor->getDefaultPresetFile()
                          : processor->presetFolder.getChildFile ("Factory").getChildFile (presetName + ".xml");
    EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    processor->loadPreset (file, true, true);
    return processor;
}

void set (ZkPluginAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

struct Row
{
    juce::String name;
    Measurement m;
    juce::String note;
};

// Printed at the end of a test, after the processors' own log lines.
void printTable (const char* title, const std::vector<Row>& rows)
{
    const auto& di = guitar();
    double sum = 0.0, peak = 0.0;
    for (int i = 0; i < di.playingEnd; ++i)
        sum += (double) di.samples[(size_t) i] * di.samples[(size_t) i],
            peak = std::max (peak, (double) std::abs (di.samples[(size_t) i]));
    std::printf ("\n%s (DI: playing %.1f dBFS RMS, %.1f dBFS peak; held note 220 Hz at -18 dBFS RMS)\n", title,
                 10.0 * std::log10 (sum / di.playingEnd), 20.0 * std::log10 (peak));
    std::printf ("%-28s %7s %7s %7s\n", "", "LUFS", "peak", "THD %");
    for (const auto& row : rows)
        std::printf ("%-28s %7.1f %7.1f %7.2f   %s\n", row.name.toRawUTF8(), row.m.lufs, row.m.peakDb,
                     100.0 * row.m.thd, row.note.toRawUTF8());
    std::fflush (stdout);
}
} // namespace

TEST (LoudnessMeter, ReadsReferenceTonesAndGatesQuietPassages)
{
    const int n = 10 * 48000;
    auto tone = [n] (double amplitude, int length)
    {
        std::vector<float> x ((size_t) n, 0.0f);
        for (int i = 0; i < length; ++i)
            x[(size_t) i] = (float) (amplitude * std::sin (2.0 * 3.14159265358979323846 * 997.0 * i / 48000.0));
        return x;
    };
    const std::vector<float> silence ((size_t) n, 0.0f);
    const auto full = tone (1.0, n), quiet = tone (0.1, n), half = tone (1.0, n / 2);
    auto fullThenQuiet = full;
    std::copy (quiet.begin() + n / 2, quiet.end(), fullThenQuiet.begin() + n / 2);

    struct Case
    {
        const char* what;
        const std::vector<float>& left;
        const std::vector<float>& right;
        double lufs;
        double tolerance;
    } cases[] = {
        { "0 dBFS 997 Hz sine, both channels", full, full, 0.0, 0.05 },
        { "the same in one channel only", full, silence, -3.01, 0.05 },
        { "20 dB lower, both channels", quiet, quiet, -20.0, 0.05 },
        // Ungated, these would read 3 dB and 2.6 dB lower; only the blocks that straddle the change remain.
        { "half silence: the absolute gate drops it", half, half, 0.0, 0.2 },
        { "half 20 dB down: the relative gate drops it", fullThenQuiet, fullThenQuiet, 0.0, 0.2 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (integratedLoudness (c.left, c.right), c.lufs, c.tolerance) << c.what;
    EXPECT_NEAR (samplePeakDb (quiet, silence), -20.0, 0.01);
    EXPECT_EQ (integratedLoudness (silence, silence), -HUGE_VAL);
}

TEST (SoundCheck, FactoryPresetsPlayAtOneLoudnessAndNeverClip)
{
    struct Preset
    {
        const char* name;
        bool lead;
    };
    const Preset presets[] = { { "Default", false },           { "Funky_Clean", false },
                               { "Dynamic_Overdrive", false }, { "Jazz_Clean", false },
                               { "Hard_Rock_Rhythm", false },  { "Hard_Rock_Lead", true },
                               { "Heavy_Crunch", false },      { "Modern_Metal", false },
                               { "Rhytm_and_Lead", false },    { "Eighties_Vibez", false },
                               { "Very_Clean", false },        { "Bluesy_Solo", true } };

    std::vector<Row> rows;
    for (const auto& preset : presets)
    {
        auto processor = processorWith (preset.name);
        const auto m = measure (render (*processor));
        const double low = targetLufs - tolerance, high = targetLufs + tolerance + (preset.lead ? leadLift : 0.0);
        const auto window = juce::String::formatted ("window %.1f to %.1f LUFS, peak <= %.1f dBFS", low, high,
                                                     peakCeilingDb);
        rows.push_back ({ preset.name, m, window });

        EXPECT_GE (m.lufs, low) << preset.name;
        EXPECT_LE (m.lufs, high) << preset.name;
        EXPECT_LE (m.peakDb, peakCeilingDb) << preset.name;
    }
    printTable ("Factory presets", rows);
}

// The amplifier alone at Default's settings with both channel volumes at their defaults (equal knobs): both
// channels at noon play alike, the clean channel is clean at low gain and its level rises gently with the gain
// knob. These are the figures the channel models (tools/train_amp_models.py) are made for.
TEST (SoundCheck, ChannelsMatchAtNoonAndChannelOneCleansUp)
{
    auto measureDefault = [] (std::initializer_list<std::pair<const char*, float>> changes)
    {
        auto processor = processorWith ("Default");
        for (const char* volume : ParamId::volume)
            set (*processor, volume, -3.0f);
        for (const auto& [id, value] : changes)
            set (*processor, id, value);
        return measure (render (*processor));
    };

    const auto ch1Low = measureDefault ({ { ParamId::gain[0], 0.0f } });
    const auto ch1Noon = measureDefault ({});
    const auto ch1High = measureDefault ({ { ParamId::gain[0], 1.0f } });
    const auto ch2Noon = measureDefault ({ { ParamId::ch1orCh2, 1.0f } });
    printTable ("Amplifier channels through Default's cabinet",
                { { "channel 1, gain 0", ch1Low, "distortion below 1 %" },
                  { "channel 1, gain 0.5", ch1Noon, "" },
                  { "channel 1, gain 1", ch1High, "2 to 10 dB above gain 0" },
                  { "channel 2, gain 0.5", ch2Noon, "within 1 dB of channel 1" } });

    EXPECT_NEAR (ch2Noon.lufs, ch1Noon.lufs, 1.0);
    EXPECT_LT (ch1Low.thd, 0.01);
    EXPECT_GT (ch1High.lufs - ch1Low.lufs, 2.0);
    EXPECT_LT (ch1High.lufs - ch1Low.lufs, 10.0);
}
} // namespace torva::soundcheck
