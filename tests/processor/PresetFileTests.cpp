// Preset files: loading keeps the global parameters and selects the impulse response, saving writes the
// whole file or nothing.
#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "processor/StateBlock.h"
#include "../support/TestHelpers.h"

#include <memory>

namespace
{
using namespace torva::test;

class PresetFiles : public ::testing::Test
{
protected:
    juce::File factoryPreset (const char* name) const
    {
        return processor->presetFolder.getChildFile ("Factory").getChildFile (name);
    }

    juce::File userPreset (const char* name) const
    {
        return processor->presetFolder.getChildFile ("User").getChildFile (name);
    }

    static std::unique_ptr<juce::XmlElement> readPreset (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return xmlOf (data);
    }

    static void writePreset (const juce::File& file, const juce::XmlElement& xml)
    {
        file.replaceWithData (blockOf (xml).getData(), blockOf (xml).getSize());
    }

    std::unique_ptr<ZkPluginAudioProcessor> processor = std::make_unique<ZkPluginAudioProcessor>();
};

} // namespace

TEST_F (PresetFiles, LoadingKeepsTheGlobalParametersAndSelectsTheImpulseResponse)
{
    setParameter (*processor, ParamId::fxVisible, 0.0f);
    setParameter (*processor, ParamId::tunerPitch, 432.0f);
    setParameter (*processor, ParamId::inputGaindB, 6.0f);
    setParameter (*processor, ParamId::outputGaindB, -3.0f);
    setParameter (*processor, ParamId::isTunerMuted, 0.0f);
    setParameter (*processor, ParamId::gain[0], 0.9f);
    processor->currentSlot = 4;

    const auto funky = factoryPreset ("Funky_Clean.xml");
    processor->loadPreset (funky, true, true);

    EXPECT_EQ (parameterValue (*processor, ParamId::fxVisible), 0.0f);
    EXPECT_EQ (parameterValue (*processor, ParamId::tunerPitch), 432.0f);
    EXPECT_EQ (parameterValue (*processor, ParamId::inputGaindB), 6.0f);
    EXPECT_EQ (parameterValue (*processor, ParamId::outputGaindB), -3.0f);
    EXPECT_EQ (parameterValue (*processor, ParamId::isTunerMuted), 0.0f);

    // Everything else comes from the file.
    const auto xml = readPreset (funky);
    EXPECT_FLOAT_EQ (parameterValue (*processor, ParamId::gain[0]),
                     (float) xml->getChildByAttribute ("id", ParamId::gain[0])->getDoubleAttribute ("value"));
    EXPECT_EQ (processor->cabinet.getImpulseResponseFile(), processor->irFolder.getChildFile ("CHP_TweedClassic.wav"));
    EXPECT_EQ (processor->getActivePresetPath(), funky.getFullPathName());
    EXPECT_EQ (processor->currentSlot, -1);
    EXPECT_TRUE (processor->isLoadingPreset.load());
    EXPECT_TRUE (waitUntil ([&] { return ! processor->isLoadingPreset.load(); }));
}

TEST_F (PresetFiles, AnElementWithoutValueGivesTheDefault)
{
    auto xml = readPreset (factoryPreset ("Jazz_Clean.xml"));
    ASSERT_NE (xml, nullptr);
    xml->getChildByAttribute ("id", ParamId::isDynControlOn)->removeAttribute ("value");
    const auto edited = userPreset ("No Value.xml");
    writePreset (edited, *xml);

    setParameter (*processor, ParamId::isDynControlOn, 0.0f);
    processor->loadPreset (edited, true, false);
    EXPECT_EQ (parameterValue (*processor, ParamId::isDynControlOn), 1.0f);
}

TEST_F (PresetFiles, MissingAndUnreadableFiles)
{
    const auto active = processor->getActivePresetPath();
    setParameter (*processor, ParamId::gain[1], 0.25f);
    processor->currentSlot = 2;
    ASSERT_TRUE (waitUntil ([&] { return ! processor->isLoadingPreset.load(); }));

    // A missing file (or a folder) changes nothing at all, not even the loading flag.
    processor->loadPreset (userPreset ("Missing.xml"), true, true);
    processor->loadPreset (processor->presetFolder.getChildFile ("User"), true, true);
    EXPECT_EQ (processor->getActivePresetPath(), active);
    EXPECT_EQ (processor->currentSlot, 2);
    EXPECT_FALSE (processor->isLoadingPreset.load());

    // A file that is no preset becomes active but changes no value.
    const auto junk = userPreset ("Junk.xml");
    junk.replaceWithText ("<TORVA_STATE><PARAM id=\"gain_2\" value=\"0.75\"/></TORVA_STATE>");
    processor->loadPreset (junk, true, true);
    EXPECT_EQ (processor->getActivePresetPath(), junk.getFullPathName());
    EXPECT_FLOAT_EQ (parameterValue (*processor, ParamId::gain[1]), 0.25f);
}

TEST_F (PresetFiles, TheLoadingStateEndsWithTheFirstWaitingLoadAndNeverOutlivesTheProcessor)
{
    // The constructor's own load ends first; from then on the test's clock tells the time.
    ASSERT_TRUE (waitUntil ([this] { return ! processor->isLoadingPreset.load(); }));
    double clockMs = 1000.0;
    processor->millisecondClock = [&clockMs] { return clockMs; };

    // A load keeps the state for 200 ms. The second load comes 150 ms after the first; the state is over once
    // the first load's 200 ms have passed, before the second load's own time is up.
    processor->loadPreset (factoryPreset ("Heavy_Crunch.xml"), true, true);
    clockMs += 150.0;
    processor->loadPreset (factoryPreset ("Very_Clean.xml"), true, true);
    letTimePass (250); // the timer has its turns, but on the test's clock no deadline has passed
    EXPECT_TRUE (processor->isLoadingPreset.load());
    clockMs += 60.0;
    EXPECT_TRUE (waitUntil ([this] { return ! processor->isLoadingPreset.load(); }));

    // The one-shot goes with the processor: nothing of it runs in the time it would have taken.
    processor->loadPreset (factoryPreset ("Heavy_Crunch.xml"), true, true);
    clockMs += 300.0;
    processor.reset();
    letTimePass (300);
}

TEST_F (PresetFiles, SavingStoresTheImpulseResponseRelativeToTheIrFolder)
{
    TemporaryFolder elsewhere;
    const auto subCab = processor->irFolder.getChildFile ("Sub").getChildFile ("Cab.wav");
    const auto outside = elsewhere.folder.getChildFile ("Outside Cab.wav");
    writeWav (subCab, unitImpulse (32));
    writeWav (outside, unitImpulse (32));

    const std::pair<juce::File, const char*> cases[] = {
        { processor->irFolder.getChildFile ("CHP_BritClassic.wav"), "CHP_BritClassic.wav" },
        { subCab, "Sub\\Cab.wav" },
        { outside, "Outside Cab.wav" },
    };
    const auto file = userPreset ("Saved.xml");

    for (const auto& [impulseResponse, storedId] : cases)
    {
        processor->cabinet.setImpulseResponseFile (impulseResponse);
        ASSERT_TRUE (processor->savePreset (file));

        const auto xml = readPreset (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "TORVA_STATE");
        EXPECT_EQ (xml->getNumAttributes(), 2);
        EXPECT_EQ (xml->getStringAttribute ("cab_IRid"), storedId);
        EXPECT_EQ (xml->getStringAttribute ("verId"), "1.5.0");
        EXPECT_EQ (xml->getNumChildElements(), 85);
    }

    // Loading the preset with the sub-folder response selects that same file again.
    processor->cabinet.setImpulseResponseFile (subCab);
    processor->savePreset (file);
    processor->cabinet.setImpulseResponseFile (processor->irFolder.getChildFile ("CHP_VocsClassic.wav"));
    processor->loadPreset (file, true, true);
    EXPECT_EQ (processor->cabinet.getImpulseResponseFile(), subCab);
}

TEST_F (PresetFiles, SavingOverALongerFileLeavesNoTrailingBytes)
{
    const auto fresh = userPreset ("Fresh.xml");
    const auto overLonger = userPreset ("Long.xml");
    overLonger.replaceWithText (juce::String::repeatedString ("x", 100000));

    ASSERT_TRUE (processor->savePreset (fresh));
    ASSERT_TRUE (processor->savePreset (overLonger));

    juce::MemoryBlock expected, written;
    fresh.loadFileAsData (expected);
    overLonger.loadFileAsData (written);
    EXPECT_EQ (written, expected);
}

TEST_F (PresetFiles, AFailedSaveKeepsThePreviousFileAndSaysSo)
{
    const auto file = userPreset ("Precious.xml");
    ASSERT_TRUE (processor->savePreset (file));
    juce::MemoryBlock before;
    file.loadFileAsData (before);

    setParameter (*processor, ParamId::gain[0], 0.123f);
    {
        const FileSizeLimit limit (1000);
        EXPECT_FALSE (processor->savePreset (file));
    }

    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (after, before);
    for (const auto& leftOver : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"))
        EXPECT_FALSE (leftOver.getFileName().contains ("partial")) << leftOver.getFullPathName();

    // A folder in the way is refused too.
    const auto folderInTheWay = userPreset ("Folder.xml");
    folderInTheWay.getChildFile ("inside.txt").create();
    EXPECT_FALSE (processor->savePreset (folderInTheWay));
    EXPECT_TRUE (folderInTheWay.getChildFile ("inside.txt").existsAsFile());
}

TEST_F (PresetFiles, DefaultPresetFileIsNamedBeforeItExists)
{
    processor->presetFolder.getChildFile ("Default.xml").deleteFile();
    EXPECT_EQ (processor->getDefaultPresetFile(), processor->presetFolder.getChildFile ("Default.xml"));
    EXPECT_FALSE (processor->getDefaultPresetFile().exists());
}

TEST_F (PresetFiles, OversizedFilesAreMadeActiveButNeverRead)
{
    setParameter (*processor, "gain_2", 0.25f);

    // A sparse 100 MB file: made active, never read into memory.
    const auto huge = userPreset ("Huge.xml");
    {
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (100 * 1024 * 1024);
        out.writeByte (0);
    }

    // How fast the refusal is, bench/PresetCheckBench measures.
    processor->loadPreset (huge, true, true);
    EXPECT_EQ (processor->getActivePresetPath(), huge.getFullPathName());
    EXPECT_FLOAT_EQ (parameterValue (*processor, "gain_2"), 0.25f);

    EXPECT_EQ (stateblock::readFile (huge), nullptr);
    EXPECT_EQ (stateblock::readFile (juce::File ("/dev/zero")), nullptr);
    EXPECT_EQ (stateblock::readFile (processor->presetFolder), nullptr);
    EXPECT_NE (stateblock::readFile (processor->getDefaultPresetFile()), nullptr);
}
