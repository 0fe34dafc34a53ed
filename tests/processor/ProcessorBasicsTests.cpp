// The processor as a host sees it: its 85 parameters, programs, buses, logger and gain conversion.
#include <gtest/gtest.h>

#include "processor/ZkPluginAudioProcessor.h"

#include <memory>

namespace
{
// One row of the expected layout: the id, whether the parameter is an on/off switch, and its range
// ends and default in plain units.
struct ExpectedParameter
{
    std::string id;
    bool isSwitch;
    float minimum, maximum, defaultValue;
};

// Host order is layout order. The identifiers are written out as text on purpose: stored presets, plug-in
// states and host automation depend on these exact spellings.
std::vector<ExpectedParameter> expectedLayout()
{
    std::vector<ExpectedParameter> p {
        { "inputGaindB", false, -20, 20, 0 },   { "outputGaindB", false, -20, 20, 0 },
        { "fxVisible", false, 0, 3, 1 },        { "isTunerMuted", true, 0, 1, 1 },
        { "tunerPitch", false, 432, 445, 440 }, { "isDynControlOn", true, 0, 1, 1 },
        { "dynBal", false, 0, 1, 0.5f },        { "dynSmooth", false, 0, 1, 0.5f },
    };
    // Per-row ranges and defaults for the ten rows below. Rows 1 and 3 span -12 to 12 and the
    // others 0 to 1; row 1, for example, gives dynRhytmVal_1 a default of -3 and dynLeadVal_1 a
    // default of 1.
    const float rowMin[] = { 0, -12, 0, -12, 0, 0, 0, 0, 0, 0 };
    const float rowMax[] = { 1, 12, 1, 12, 1, 1, 1, 1, 1, 1 };
    const float rhythm[] = { 0.25f, -3, 0.25f, -3, 0.25f, 0.5f, 0.2f, 0.2f, 0.1f, 0.1f };
    const float lead[] = { 0.75f, 1, 0.75f, 1, 0.75f, 0.8f, 0.9f, 0.9f, 0.5f, 0.5f };
    // Ten rows of three parameters give 30 after the 8 globals, and the 47 in rest bring the total
    // to 85.
    for (int n = 0; n < 10; ++n)
    {
        const auto row = std::to_string (n);
        p.push_back ({ "isDynOn_" + row, true, 0, 1, 0 });
        p.push_back ({ "dynRhytmVal_" + row, false, rowMin[n], rowMax[n], rhythm[n] });
        p.push_back ({ "dynLeadVal_" + row, false, rowMin[n], rowMax[n], lead[n] });
    }
    const std::vector<ExpectedParameter> rest {
        { "isLowCutOn", true, 0, 1, 0 },
        { "lowCutFreq", false, 50, 150, 60 },
        { "isHighCutOn", true, 0, 1, 0 },
        { "highCutFreq", false, 6000, 20000, 16000 },
        { "isGateOn", true, 0, 1, 0 },
        { "gateThreshold", false, -90, -40, -80 },
        { "isCompOn", true, 0, 1, 0 },
        { "compCompression", false, 0, 1, 0.6f },
        { "isOverdriveOn", true, 0, 1, 0 },
        { "odDrive", false, 0, 1, 0.5f },
        { "odTone", false, 0, 1, 0.5f },
        { "odLevel", false, 0, 1, 0.5f },
        { "isAmpOn", true, 0, 1, 0 },
        { "ch1orCh2", true, 0, 1, 0 },
        { "gain_1", false, 0, 1, 0.5f },
        { "volume_1", false, -12, 12, 0 },
        { "treble_1", false, -9, 9, 0 },
        { "middle_1", false, -9, 9, 0 },
        { "bass_1", false, -9, 9, 0 },
        { "gain_2", false, 0, 1, 0.5f },
        { "volume_2", false, -12, 12, 0 },
        { "treble_2", false, -9, 9, 0 },
        { "middle_2", false, -9, 9, 0 },
        { "bass_2", false, -9, 9, 0 },
        { "isCabOn", true, 0, 1, 0 },
        { "isChorusOn", true, 0, 1, 0 },
        { "isChorusMonoStereo", false, 0, 2, 0 },
        { "chorusLevel", false, 0, 1, 0.8f },
        { "chorusRate", false, 0, 1, 0.3f },
        { "chorusDepth", false, 0, 1, 0.4f },
        { "isPhaserOn", true, 0, 1, 0 },
        { "isPhaserMonoStereo", false, 0, 2, 0 },
        { "phaserLevel", false, 0, 1, 0.8f },
        { "phaserRate", false, 0, 1, 0.5f },
        { "phaserDepth", false, 0, 1, 0.5f },
        { "isDelayOn", true, 0, 1, 0 },
        { "isDelaySyncOn", true, 0, 1, 1 },
        { "isDelayDigitalAnalog", true, 0, 1, 0 },
        { "isDelayMonoStereo", true, 0, 1, 1 },
        { "isDelaySpillOverOn", true, 0, 1, 0 },
        { "delayLevel", false, 0, 1, 0.2f },
        { "delayFeedback", false, 0, 1, 0.25f },
        { "delayTimeDivision", false, 0, 14, 8 },
        { "delayBpm", false, 40, 180, 80 },
        { "isReverbOn", true, 0, 1, 0 },
        { "isReverbSpillOverOn", true, 0, 1, 0 },
        { "reverbLevel", false, 0, 1, 0.25f },
    };
    // Appended last, so the vector runs globals, then rows, then the rest, and that must be the
    // host order.
    p.insert (p.end(), rest.begin(), rest.end());
    return p;
}

class ProcessorBasics : public ::testing::Test
{
protected:
    std::unique_ptr<ZkPluginAudioProcessor> processor = std::make_unique<ZkPluginAudioProcessor>();
};
} // namespace

TEST_F (ProcessorBasics, HostSeesTheEightyFiveParametersInLayoutOrder)
{
    const auto expected = expectedLayout();
    const auto& parameters = processor->getParameters();
    // Both sizes are asserted so the fixed-count loop below can index either list.
    ASSERT_EQ (parameters.size(), 85);
    ASSERT_EQ (expected.size(), 85u);

    for (int i = 0; i < 85; ++i)
    {
        SCOPED_TRACE (expected[(size_t) i].id);
        const auto& e = expected[(size_t) i];
        // Every parameter must be ranged; a null cast stops the case, since the checks below need
        // its id and range.
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        const juce::String id (e.id.c_str());
        EXPECT_EQ (withId->getParameterID(), id);
        // The display name is the id with its first letter upper-cased: inputGaindB becomes
        // InputGaindB and gain_1 becomes Gain_1. 100 is longer than any id here, so nothing is
        // cut.
        EXPECT_EQ (withId->getName (100), id.substring (0, 1).toUpperCase() + id.substring (1));
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_TRUE (withId->isAutomatable());

        const auto& range = withId->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.minimum);
        EXPECT_FLOAT_EQ (range.end, e.maximum);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        // The default is compared in plain units, converted back from its 0-to-1 form.
        EXPECT_FLOAT_EQ (withId->convertFrom0to1 (withId->getDefaultValue()), e.defaultValue);

        // Switches must be bool parameters; every other parameter must be a float with a 0.01
        // step, and the step is checked only for floats.
        if (e.isSwitch)
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (withId), nullptr);
        else
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (withId), nullptr);
            EXPECT_FLOAT_EQ (range.interval, 0.01f);
        }
    }
}

TEST_F (ProcessorBasics, FloatValuesSnapToTheHundredthsGrid)
{
    // compCompression spans 0 to 1 with a 0.01 step, so 0.333 is stored as 0.33.
    auto* compression = processor->parameters.getParameter (ParamId::compCompression);
    compression->setValueNotifyingHost (compression->convertTo0to1 (0.333f));
    EXPECT_NEAR (processor->parameters.getRawParameterValue (ParamId::compCompression)->load(), 0.33f, 1.0e-6f);
}

// The expected factors follow 10^(dB/20): -20 dB gives 0.1, 0 dB gives 1, and +6 dB gives about
// 1.9953.
TEST_F (ProcessorBasics, GainParametersBecomeLinearFactors)
{
    auto* input = processor->parameters.getParameter (ParamId::inputGaindB);
    input->setValueNotifyingHost (input->convertTo0to1 (-20.0f));
    EXPECT_NEAR (processor->inputGain.load(), 0.1f, 1.0e-6f);
    input->setValueNotifyingHost (input->convertTo0to1 (0.0f));
    EXPECT_FLOAT_EQ (processor->inputGain.load(), 1.0f);

    // parameterChanged is called directly with plain values, so -100 dB, far below the parameter's
    // -20 floor, reaches the conversion and must give exactly 0.
    processor->parameterChanged (ParamId::outputGaindB, -100.0f);
    EXPECT_EQ (processor->outputGain.load(), 0.0f);
    processor->parameterChanged (ParamId::outputGaindB, 6.0f);
    EXPECT_NEAR (processor->outputGain.load(), 1.9953f, 1.0e-4f);
}

TEST_F (ProcessorBasics, BindingTruncatesThePageAndKeepsTheGainsLive)
{
    auto* page = processor->parameters.getParameter (ParamId::fxVisible);
    // 2.99 lies on the 0.01 grid of fxVisible's 0 to 3 range. Binding yields page 2, so the page
    // is truncated; rounding would give 3.
    page->setValueNotifyingHost (page->convertTo0to1 (2.99f));
    processor->bindParameterPointers();
    EXPECT_EQ (processor->currentPage.load(), 2);

    // Binding again keeps the gain parameters feeding the processor.
    processor->bindParameterPointers();
    auto* input = processor->parameters.getParameter (ParamId::inputGaindB);
    // +20 dB must reach the factor as 10 after a second binding, so rebinding keeps the gain
    // updates connected.
    input->setValueNotifyingHost (input->convertTo0to1 (20.0f));
    EXPECT_NEAR (processor->inputGain.load(), 10.0f, 1.0e-4f);
}

TEST_F (ProcessorBasics, ProgramsNameTheStageActions)
{
    // Programs 3 to 8 are slots 1 to 6 and 11 is the tuner. 21, one past the last of the 21
    // programs, and -1 both give an empty name.
    const std::pair<int, const char*> names[] = {
        { 0, "Default" }, { 1, "Next Scene" },   { 2, "Prev Scene" }, { 3, "Slot 1" }, { 8, "Slot 6" }, { 11, "Tuner" },
        { 14, "Amp Ch" }, { 19, "Dyn Control" }, { 20, "Tap Tempo" }, { 21, "" },      { -1, "" },
    };
    EXPECT_EQ (processor->getNumPrograms(), 21);
    for (const auto& [program, name] : names)
        EXPECT_EQ (processor->getProgramName (program), juce::String (name)) << program;

    processor->setCurrentProgram (0);
    processor->setCurrentProgram (25);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
}

TEST_F (ProcessorBasics, BusLayoutsAcceptMonoOrStereoInUpToTheOutputWidth)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool hasInput, accepted;
    };
    // Only a mono or stereo input no wider than a mono or stereo output is accepted. Stereo into
    // mono, a missing input bus, LCR on either side and a disabled input are refused.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true, true },         { Set::mono(), Set::stereo(), true, true },
        { Set::stereo(), Set::stereo(), true, true },     { Set::stereo(), Set::mono(), true, false },
        { Set::stereo(), Set::stereo(), false, false },   { Set::createLCR(), Set::createLCR(), true, false },
        { Set::stereo(), Set::createLCR(), true, false }, { Set::disabled(), Set::stereo(), true, false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // When hasInput is false the layout gets no input bus at all, which differs from a
        // disabled one.
        if (c.hasInput)
            layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription() << (c.hasInput ? "" : " (no input bus)");
    }
}

TEST_F (ProcessorBasics, IdentityMidiAndBuses)
{
    EXPECT_EQ (processor->getName(), "TORVA");
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor->parameters.state.getType().toString(), "TORVA_STATE");
}

TEST_F (ProcessorBasics, DataFoldersLiveUnderTheTestHomeDocuments)
{
    // HOME must point at a test folder whose name starts with torva-test-home-, and the data
    // folder must lie inside it.
    const auto home = juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    ASSERT_TRUE (home.getFileName().startsWith ("torva-test-home-"));
    EXPECT_TRUE (processor->dataFolder.isAChildOf (home));
    EXPECT_EQ (processor->dataFolder.getFileName(), "TORVA");
    EXPECT_EQ (processor->irFolder, processor->dataFolder.getChildFile ("IRs"));
    EXPECT_EQ (processor->stageModeFile, processor->presetFolder.getChildFile ("StageMode.json"));
    EXPECT_FALSE (processor->logFolder.exists());
}

namespace
{
// Counts every message it receives; installed as the fallback logger, so any message passed on to
// it would show.
struct CountingLogger : juce::Logger
{
    void logMessage (const juce::String&) override { ++count; }
    int count = 0;
};
} // namespace

// The processor is itself a logger and installs itself on construction. It drops the messages
// written to it, and on destruction leaves no logger installed rather than the one it replaced.
TEST (ProcessorLogger, EachProcessorSwallowsJuceLogAndReleasesItOnDestruction)
{
    CountingLogger fallback;
    // The fallback is installed first, so a processor that forwarded messages to it or restored it
    // on destruction would be caught.
    juce::Logger::setCurrentLogger (&fallback);
    {
        auto first = std::make_unique<ZkPluginAudioProcessor>();
        EXPECT_EQ (juce::Logger::getCurrentLogger(), first.get());
        juce::Logger::writeToLog ("swallowed");
        first.reset();
        EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
    }
    EXPECT_EQ (fallback.count, 0);
}
