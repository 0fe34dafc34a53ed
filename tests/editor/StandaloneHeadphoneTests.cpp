// Headphone correction in the standalone program: the real holder with its processor and editor, audio from a
// fake driver through the device manager, and the model chosen in the audio-settings pop-up's menu.
#include "EditorTestSupport.h"
#include "editor/ZkPluginAudioProcessorEditor.h"
#include "editor/bars/TopBarComponent.h"
#include "editor/popups/IOSettingsComponent.h"
#include "processor/ZkPluginAudioProcessor.h"
#include "standalone/StandalonePluginHolder.h"
#include "standalone/devices/ZkAudioDeviceSelectorComponent.h"
#include "standalone/devices/ZkAudioDeviceSettingsPanel.h"
#include "../support/FakeAudioDevice.h"
#include "../support/MenuChoice.h"
#include "../support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

using namespace torva::test;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

constexpr int fftOrder = 16; // 65536 samples, about 1.4 s

// Energy spectrum of the Hann-windowed signal, one value per bin of sampleRate / 65536 Hz.
std::vector<float> energySpectrum (const std::vector<float>& signal)
{
    constexpr int size = 1 << fftOrder;
    std::vector<float> data (2 * size, 0.0f);
    std::copy (signal.begin(), signal.begin() + size, data.begin());
    juce::dsp::WindowingFunction<float> (size, juce::dsp::WindowingFunction<float>::hann, false)
        .multiplyWithWindowingTable (data.data(), size);
    juce::dsp::FFT (fftOrder).performFrequencyOnlyForwardTransform (data.data());
    data.resize (size / 2);
    for (auto& magnitude : data)
        magnitude *= magnitude;
    return data;
}

// The sections of the correction's current design that the audio thread runs.
std::vector<BiquadFilter> activeSections (const HeadphoneEq& eq)
{
    std::vector<BiquadFilter> sections;
    for (int k = 0; k < HeadphoneEq::numBands; ++k)
        if (! eq.isBandBypassed (k))
            sections.push_back (eq.getDesignedBand (k));
    return sections;
}

// The power gain of sections in series at a frequency.
double powerGain (const std::vector<BiquadFilter>& sections, double hz)
{
    const auto z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / sampleRate);
    std::complex<double> response (1.0);
    for (const auto& s : sections)
        response *= ((double) s.b0 + (double) s.b1 * z + (double) s.b2 * z * z)
                    / (1.0 + (double) s.a1 * z + (double) s.a2 * z * z);
    return std::norm (response);
}

// Energy in the bins between two frequencies, each bin weighted by the given power gain.
double bandEnergy (
    const std::vector<float>& spectrum, double lowHz, double highHz,
    const std::function<double (double)>& gain = [] (double) { return 1.0; })
{
    const double binHz = sampleRate / (double) (1 << fftOrder);
    double energy = 0.0;
    for (auto bin = (size_t) std::ceil (lowHz / binHz); (double) bin * binHz <= highHz; ++bin)
        energy += spectrum[bin] * gain ((double) bin * binHz);
    return energy;
}

double decibelsBetween (double energy, double reference)
{
    return 10.0 * std::log10 (energy / reference);
}

class StandaloneHeadphones : public testing::Test
{
protected:
    static void SetUpTestSuite() { ignoreXErrors(); }
    void SetUp() override { useScreen (1920, 1440); }

    std::unique_ptr<juce::PropertiesFile> openSettings()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        return std::make_unique<juce::PropertiesFile> (folder.folder.getChildFile ("TORVA.settings"), options);
    }

    // 1.4 s of seeded noise on the device's input 1, played from a cleared chain; the device's output 1.
    static std::vector<float> play (ZkPluginAudioProcessor& processor, FakeAudioDevice& device)
    {
        processor.resetDsp();
        const auto input = noise (1 << fftOrder, 7);
        std::vector<float> output (input.size());
        std::vector<float> right (blockSize);
        for (size_t start = 0; start < input.size(); start += blockSize)
        {
            const float* ins[] = { input.data() + start };
            float* outs[] = { output.data() + start, right.data() };
            EXPECT_TRUE (device.render (ins, 1, outs, 2, blockSize));
        }
        return output;
    }

    TemporaryFolder folder;
};
} // namespace

TEST_F (StandaloneHeadphones, TheModelChosenInTheMenuCorrectsTheOutputAndNoneLeavesItUntouched)
{
    auto settings = openSettings();
    juce::StandalonePluginHolder holder (settings.get(), false);
    auto& processor = dynamic_cast<ZkPluginAudioProcessor&> (*holder.processor);
    processor.setStandaloneOverrideForTesting (true);
    holder.getMuteInputValue() = false;

    // The driver's audio reaches the processor through the holder as it does in the program.
    holder.deviceManager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> ("Fake", FakeDeviceOffer {}));
    ASSERT_EQ (openFakeDevice (holder.deviceManager, "Fake", sampleRate, blockSize), "");
    auto* device = dynamic_cast<FakeAudioDevice*> (holder.deviceManager.getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (device->isPlaying());
    runPendingMessages();

    // The user opens the audio settings from the top bar.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& button = findChild<TopBarComponent> (*editor)->audioSettingsButton;
    clickAt (*editor, editor->getLocalPoint (&button, button.getLocalBounds().getCentre()));
    auto* page = dynamic_cast<ZkAudioDeviceSelectorComponent*> (
        findChild<IOSettingsComponent> (*editor)->getSelector());
    ASSERT_NE (page, nullptr);
    ASSERT_NE (page->getSettingsPanel(), nullptr);
    auto& headphones = *page->getSettingsPanel()->getHeadphoneChooser();
    EXPECT_EQ (headphones.getText(), "NONE");

    const auto uncorrected = play (processor, *device);
    ASSERT_GT (rmsOf (uncorrected.data(), (int) uncorrected.size()), 1.0e-3f);

    ASSERT_TRUE (chooseFromMenu (headphones, { "SENNHEISER", "HD600" }));
    EXPECT_EQ (processor.headphoneEq.getSelectedModelName(), "HD600");
    const auto hd600 = activeSections (processor.headphoneEq);
    const auto corrected = play (processor, *device);

    ASSERT_TRUE (chooseFromMenu (headphones, { "NONE" }));
    EXPECT_EQ (processor.headphoneEq.getSelectedModelName(), "NONE");
    EXPECT_FALSE (processor.headphoneEq.isEnabled());
    const auto uncorrectedAgain = play (processor, *device);

    // "NONE" is the path without correction: the output comes back sample for sample.
    EXPECT_EQ (uncorrectedAgain, uncorrected);

    // The output differs as the HD600's design says (+6.2 dB low shelf at 105 Hz, -2.1 dB high shelf at 10 kHz,
    // small peaks between), band by band, and clearly where it corrects most.
    const auto before = energySpectrum (uncorrected), after = energySpectrum (corrected);
    const auto design = [&] (double hz) { return powerGain (hd600, hz); };
    struct Band
    {
        double lowHz, highHz, clearDifferenceDb;
    };
    for (const auto& band : { Band { 40.0, 70.0, 4.0 }, Band { 300.0, 500.0, 0.0 }, Band { 4200.0, 4500.0, 0.0 },
                              Band { 14000.0, 15000.0, -1.5 } })
    {
        SCOPED_TRACE (testing::Message() << band.lowHz << " to " << band.highHz << " Hz");
        const auto reference = bandEnergy (before, band.lowHz, band.highHz);
        const auto measured = decibelsBetween (bandEnergy (after, band.lowHz, band.highHz), reference);
        const auto expected = decibelsBetween (bandEnergy (before, band.lowHz, band.highHz, design), reference);
        EXPECT_NEAR (measured, expected, 0.1);
        if (band.clearDifferenceDb > 0.0)
        {
            EXPECT_GT (measured, band.clearDifferenceDb);
        }
        else if (band.clearDifferenceDb < 0.0)
        {
            EXPECT_LT (measured, band.clearDifferenceDb);
        }
    }

    processor.editorBeingDeleted (editor.get());
    editor.reset();
}
