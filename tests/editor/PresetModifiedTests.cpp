// The modified check behind the preset browser's "*": which differences count, and that a hostile active
// preset path is answered at once.
#include <gtest/gtest.h>

#include "editor/bars/PresetModifiedCheck.h"
#include "../processor/StateTestSupport.h"
#include "../support/TestHelpers.h"

#include <memory>

namespace
{
using namespace torva::test;

class PresetModified : public ::testing::Test
{
protected:
    // Loading Jazz_Clean before any test body gives every test an active preset for modified() to
    // compare against, so each test starts unmarked.
    PresetModified() { processor->loadPreset (factory ("Jazz_Clean.xml"), true, true); }

    juce::File factory (const char* name) const
    {
        return processor->presetFolder.getChildFile ("Factory").getChildFile (name);
    }
    juce::File user (const char* name) const
    {
        return processor->presetFolder.getChildFile ("User").getChildFile (name);
    }

    // Asks the check afresh on each call, so every EXPECT sees the state left by the setParameter
    // or load just before it.
    bool modified() { return check->differsFromActivePreset(); }

    // Reads the whole saved file and parses it with xmlOf, so a test can inspect or edit
    // attributes exactly as they were stored on disk.
    static std::unique_ptr<juce::XmlElement> readPreset (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return xmlOf (data);
    }

    std::unique_ptr<ZkPluginAudioProcessor> processor = std::make_unique<ZkPluginAudioProcessor>();
    // Declared after processor, so it is built from a live processor and destroyed before it.
    std::unique_ptr<PresetModifiedCheck> check = std::make_unique<PresetModifiedCheck> (*processor);
};
} // namespace

TEST_F (PresetModified, OnlyDifferencesAboveOneHundredthCount)
{
    ASSERT_FALSE (modified());
    const float loaded = parameterValue (*processor, "odTone");
    // Steps toward the middle of the range so that loaded plus or minus 0.02 stays inside 0 to 1;
    // for example, loaded 0.7 gives 0.695 and then 0.68.
    const float direction = loaded < 0.5f ? 1.0f : -1.0f;

    setParameter (*processor, "odTone", loaded + direction * 0.005f);
    EXPECT_FALSE (modified());
    setParameter (*processor, "odTone", loaded + direction * 0.02f);
    EXPECT_TRUE (modified());
    // Back at the exact loaded value the mark clears, so the check compares current values with
    // the preset and does not remember earlier edits.
    setParameter (*processor, "odTone", loaded);
    EXPECT_FALSE (modified());

    // A switch counts as well.
    setParameter (*processor, "isChorusOn", 1.0f - parameterValue (*processor, "isChorusOn"));
    EXPECT_TRUE (modified());
}

TEST_F (PresetModified, GlobalParametersNeverCount)
{
    const struct
    {
        const char* id;
        float value;
    } globals[] = {
        { "inputGaindB", 7.0f },  { "outputGaindB", -9.0f }, { "fxVisible", 3.0f },
        { "isTunerMuted", 1.0f }, { "tunerPitch", 432.0f },
    };
    // One id at a time, each left set while the next is tried, so the streamed id names any global
    // that would count.
    for (const auto& global : globals)
    {
        setParameter (*processor, global.id, global.value);
        EXPECT_FALSE (modified()) << global.id;
    }
}

TEST_F (PresetModified, TheImpulseResponseCountsAndIsResolvedAsALoadResolvesIt)
{
    const auto loaded = processor->cabinet.getImpulseResponseFile();
    const auto brit = processor->irFolder.getChildFile ("CHP_BritClassic.wav");
    // Switches to whichever of the two responses is not the loaded one, so this is a real change
    // whatever Jazz_Clean names.
    processor->cabinet.setImpulseResponseFile (loaded == brit ? processor->irFolder.getChildFile ("CHP_VocsClassic.wav")
                                                              : brit);
    EXPECT_TRUE (modified());
    processor->cabinet.setImpulseResponseFile (loaded);
    EXPECT_FALSE (modified());

    // A preset naming a sub-folder response the way presets store it ("V30\x.wav").
    const auto subCab = processor->irFolder.getChildFile ("V30").getChildFile ("x.wav");
    writeWav (subCab, unitImpulse (64));
    processor->cabinet.setImpulseResponseFile (subCab);
    ASSERT_TRUE (processor->savePreset (user ("Sub.xml")));
    // The stored id is relative to irFolder and uses a backslash separator, whatever the platform.
    EXPECT_EQ (readPreset (user ("Sub.xml"))->getStringAttribute ("cab_IRid"), "V30\\x.wav");
    // Cleared first, so only the load can put subCab back for the assertion below.
    processor->cabinet.setImpulseResponseFile ({});
    processor->loadPreset (user ("Sub.xml"), true, true);
    ASSERT_EQ (processor->cabinet.getImpulseResponseFile(), subCab);
    EXPECT_FALSE (modified());

    // A named response the cabinet cannot play: the default it falls back to is no change.
    auto xml = readPreset (user ("Sub.xml"));
    xml->setAttribute ("cab_IRid", "Missing.wav");
    user ("Gone.xml").replaceWithData (blockOf (*xml).getData(), blockOf (*xml).getSize());
    processor->loadPreset (user ("Gone.xml"), true, true);
    // The missing file leaves the cabinet on its default, and that default counts as matching the
    // preset.
    EXPECT_EQ (processor->cabinet.getImpulseResponseFile(), processor->cabinet.getDefaultImpulseResponseFile());
    EXPECT_FALSE (modified());

    // A named response the cabinet refuses (silent): the one that stays playing is no change either.
    writeWav (processor->irFolder.getChildFile ("Silent.wav"), std::vector<float> (64, 0.0f));
    xml->setAttribute ("cab_IRid", "Silent.wav");
    user ("Silent.xml").replaceWithData (blockOf (*xml).getData(), blockOf (*xml).getSize());
    // Brit is set before the load, so the test can see that a refused response leaves it playing.
    processor->cabinet.setImpulseResponseFile (brit);
    processor->loadPreset (user ("Silent.xml"), true, true);
    EXPECT_EQ (processor->cabinet.getImpulseResponseFile(), brit);
    EXPECT_FALSE (modified());
}

TEST_F (PresetModified, APresetLackingParametersIsUnchangedAfterLoading)
{
    // Only two parameters, one of them without a value (it takes its default), plus one unknown id.
    setParameter (*processor, "gain_1", 0.9f);
    juce::XmlElement xml ("TORVA_STATE");
    xml.setAttribute ("cab_IRid", "CHP_AmericanModern.wav");
    auto* gain = xml.createNewChildElement ("PARAM");
    gain->setAttribute ("id", "gain_1");
    gain->setAttribute ("value", 0.253);
    // A PARAM with an id and no value attribute: the parameter takes its default, which must then
    // count as unchanged.
    xml.createNewChildElement ("PARAM")->setAttribute ("id", "isDynControlOn");
    auto* unknown = xml.createNewChildElement ("PARAM");
    unknown->setAttribute ("id", "noSuchParameter");
    unknown->setAttribute ("value", 7.0);
    const auto block = blockOf (xml);
    user ("Sparse.xml").replaceWithData (block.getData(), block.getSize());

    processor->loadPreset (user ("Sparse.xml"), true, true);
    EXPECT_FALSE (modified());
    // 0.5 is more than 0.01 away from the stored 0.253, so this does count, while the earlier 0.9
    // was replaced by the load.
    setParameter (*processor, "gain_1", 0.5f);
    EXPECT_TRUE (modified());
}

TEST_F (PresetModified, AnOversizedActivePresetShowsNoMark)
{
    // Only a file that reads as a preset becomes active: this one grows on disk afterwards.
    const auto huge = user ("Huge.xml");
    ASSERT_TRUE (factory ("Jazz_Clean.xml").copyFileTo (huge));
    auto xml = xmlOf (stateOf (*processor));
    xml->setAttribute ("activePreset", huge.getFullPathName());
    // Restoring state whose activePreset names the copy makes it active while the file is still an
    // ordinary preset.
    restore (*processor, blockOf (*xml));
    ASSERT_EQ (processor->getActivePresetPath(), huge.getFullPathName());
    {
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        // One byte written at an offset of 100 MiB grows the file to 104857601 bytes.
        out.setPosition (100 * 1024 * 1024);
        out.writeByte (0);
    }
    // This change would mark a readable preset as modified; for the grown file the check still
    // reports no change.
    setParameter (*processor, "gain_1", 0.77f);

    EXPECT_FALSE (modified());
}
