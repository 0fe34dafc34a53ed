// The preset browser's list and file rules on real folders: item ids and order, stepping, which files Save
// may write, which names Save as accepts, and the names an import gives.
#include <gtest/gtest.h>

#include "editor/bars/PresetFileRules.h"
#include "editor/bars/PresetMenu.h"
#include "../support/TestHelpers.h"

namespace
{
using namespace torva::test;

// Content defaults to "x". The import test passes its own texts so that copies and originals can
// be told apart.
void touch (const juce::File& file, const juce::String& content = "x")
{
    writeTextFile (file, content);
}

// Default; Factory A, B; User C, b, plus entries that are no presets.
class PresetFolderFixture : public ::testing::Test
{
protected:
    // B is written before A and C before b, so the order of the list must come from sorting, not
    // from creation. notes.txt, the nested Deeper/E.xml and .hidden.xml must be left out, as the
    // count of five below confirms.
    PresetFolderFixture()
    {
        touch (presets.getChildFile ("Default.xml"));
        touch (factory().getChildFile ("B.xml"));
        touch (factory().getChildFile ("A.xml"));
        touch (factory().getChildFile ("notes.txt"));
        touch (user().getChildFile ("C.xml"));
        touch (user().getChildFile ("b.xml"));
        touch (user().getChildFile ("Deeper").getChildFile ("E.xml"));
        touch (user().getChildFile (".hidden.xml"));
    }

    juce::File factory() const { return presets.getChildFile ("Factory"); }
    juce::File user() const { return presets.getChildFile ("User"); }

    // Declared before presets because members are initialised in declaration order and presets
    // reads temporary.folder. Swapped, it would read a folder not yet constructed.
    TemporaryFolder temporary;
    juce::File presets { temporary.folder.getChildFile ("Presets") };
};

using PresetList = PresetFolderFixture;
using PresetSaving = PresetFolderFixture;
using PresetImportNames = PresetFolderFixture;
} // namespace

TEST_F (PresetList, NumbersDefaultFactoryThenUserInCaseInsensitiveOrder)
{
    // Ids run from 1 through Default, then the factory presets, then the user presets. Each group
    // is sorted regardless of letter case, so b comes before C.
    const PresetMenu menu (presets);

    const struct
    {
        int id;
        juce::String file;
    } table[] = {
        { 1, "Default.xml" }, { 2, "Factory/A.xml" }, { 3, "Factory/B.xml" }, { 4, "User/b.xml" }, { 5, "User/C.xml" },
    };

    ASSERT_EQ (menu.getNumItems(), 5);
    for (const auto& row : table)
    {
        const auto file = presets.getChildFile (row.file);
        EXPECT_EQ (menu.getFile (row.id), file) << row.file;
        EXPECT_EQ (menu.findId (file.getFullPathName()), row.id) << row.file;
    }

    // Ids outside 1 to 5 give an empty File. findId answers 0 for anything not listed: a nested
    // file, a path in another letter case, or an empty string.
    EXPECT_EQ (menu.getFile (0), juce::File());
    EXPECT_EQ (menu.getFile (6), juce::File());
    EXPECT_EQ (menu.findId (user().getChildFile ("Deeper/E.xml").getFullPathName()), 0);
    EXPECT_EQ (menu.findId (presets.getChildFile ("User/B.xml").getFullPathName()), 0) << "paths match exactly";
    EXPECT_EQ (menu.findId ({}), 0);

    // A file added after the scan is found only after the next one; an upper-case suffix is a preset too.
    touch (user().getChildFile ("Lead.XML"));
    EXPECT_EQ (menu.findId (user().getChildFile ("Lead.XML").getFullPathName()), 0);
    // A new menu scans again. Lead.XML sorts after b and C among the user presets and so gets id
    // 6.
    PresetMenu rescanned (presets);
    EXPECT_EQ (rescanned.findId (user().getChildFile ("Lead.XML").getFullPathName()), 6);
}

TEST_F (PresetList, FillsTheBoxWithDefaultAndTwoSubMenus)
{
    const PresetMenu menu (presets);
    juce::ComboBox box;
    juce::PopupMenu factoryMenu, userMenu;
    // The box receives all five presets under the same ids, named without their suffix, and its
    // root menu holds them in Factory and User submenus.
    menu.fill (box, factoryMenu, userMenu);

    EXPECT_EQ (box.getNumItems(), 5);
    const juce::StringArray expected { "Default", "A", "B", "b", "C" };
    for (int i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (box.getItemText (i), expected[i]);
        EXPECT_EQ (box.getItemId (i), i + 1);
    }

    juce::StringArray subMenus;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        if (it.getItem().subMenu != nullptr)
            subMenus.add (it.getItem().text);
    EXPECT_EQ (subMenus, juce::StringArray ({ "Factory", "User" }));

    // Filling again gives the same items, not twice as many.
    menu.fill (box, factoryMenu, userMenu);
    EXPECT_EQ (box.getNumItems(), 5);
}

TEST_F (PresetList, StepsWrapAroundAtBothEnds)
{
    const PresetMenu menu (presets);
    EXPECT_EQ (menu.step (5, +1), 1) << "Next on the last item selects Default";
    EXPECT_EQ (menu.step (1, -1), 5) << "Previous on Default selects the last user preset";
    EXPECT_EQ (menu.step (2, +1), 3);
    EXPECT_EQ (menu.step (3, -1), 2);

    user().getChildFile ("C.xml").deleteFile();
    user().getChildFile ("b.xml").deleteFile();
    // With C and b deleted the list is Default, A, B, so stepping back from Default lands on id 3.
    const PresetMenu factoryOnly (presets);
    EXPECT_EQ (factoryOnly.step (1, -1), 3) << "without user presets: the last factory preset";

    // A folder that does not exist still yields one item, Default, and stepping either way stays
    // on it.
    const PresetMenu empty (temporary.folder.getChildFile ("nothing"));
    EXPECT_EQ (empty.getNumItems(), 1);
    EXPECT_EQ (empty.step (1, +1), 1);
    EXPECT_EQ (empty.step (1, -1), 1);
}

TEST_F (PresetSaving, SaveWritesOnlyTheProgramsOwnPresetFiles)
{
    const PresetMenu menu (presets);
    TemporaryFolder elsewhere;

    const struct
    {
        juce::File file;
        bool own;
    } table[] = {
        { presets.getChildFile ("Default.xml"), true },
        { factory().getChildFile ("A.xml"), true },
        { user().getChildFile ("C.xml"), true },
        { user().getChildFile ("NotYetSaved.xml"), true },
        { user().getChildFile ("Deeper/E.xml"), false },
        { user().getChildFile ("Deeper"), false },
        { presets.getChildFile ("StageMode.json"), false },
        { factory().getChildFile ("notes.txt"), false },
        { elsewhere.folder.getChildFile ("A.xml"), false },
        { juce::File ("/dev/zero"), false },
        { juce::File(), false },
    };

    // Only Default.xml and .xml files lying directly in Factory or User count, even one not yet on
    // disk. Deeper files, folders, other suffixes, anything outside the presets folder and an
    // empty File do not.
    for (const auto& row : table)
        EXPECT_EQ (presetfiles::isOwnPresetFile (row.file, menu), row.own) << row.file.getFullPathName();
}

TEST_F (PresetSaving, SaveAsAcceptsOnlyPlainNamesInTheUserFolder)
{
    const PresetMenu menu (presets);

    // An empty result means the name is usable and a non-empty one means it was refused. Blank
    // names, dot names, separators of either kind, absolute paths, line breaks and a leading ".."
    // are all refused.
    for (const auto* refused : { "", " ", "  \t", ".", "..", "../x", "a/b", "a\\b", "/etc/passwd", "x\ny", "..Lead" })
        EXPECT_TRUE (presetfiles::checkSaveAsName (refused, menu).isNotEmpty()) << '"' << refused << '"';

    // Accepted names keep their text as typed, spaces included, so " Lead " becomes " Lead .xml"
    // in User. "Lead.." and "Crunch.v2" pass while "..Lead" does not.
    for (const auto* accepted : { "Lead", "Lead #2", "~home", "Lead..", "Crunch.v2", " Lead " })
    {
        EXPECT_TRUE (presetfiles::checkSaveAsName (accepted, menu).isEmpty()) << accepted;
        const auto file = presetfiles::userPresetFile (accepted, menu);
        EXPECT_EQ (file.getParentDirectory(), user()) << accepted;
        EXPECT_EQ (file.getFileName(), juce::String (accepted) + ".xml");
    }

    // A folder in the way is no place for a preset.
    user().getChildFile ("Folder.xml").createDirectory();
    EXPECT_TRUE (presetfiles::checkSaveAsName ("Folder", menu).isNotEmpty());
}

TEST_F (PresetImportNames, NamesAccumulateAndNeverReplaceAFile)
{
    touch (user().getChildFile ("Lead.xml"), "original");
    touch (user().getChildFile ("Lead_1.xml"), "original 1");
    const PresetMenu menu (presets);

    TemporaryFolder one, two;
    touch (one.folder.getChildFile ("Lead.xml"), "from one");
    touch (two.folder.getChildFile ("Lead.xml"), "from two");

    // The names start as those of the user presets: b, C, Lead and Lead_1.
    juce::StringArray taken;
    for (const auto& file : menu.getUserFiles())
        taken.add (file.getFileNameWithoutExtension());

    // The bytes the import checked are what is written.
    const auto copy = [&] (const juce::File& source)
    {
        juce::MemoryBlock bytes;
        source.loadFileAsData (bytes);
        return presetfiles::copyIntoUserFolder (source, bytes, taken, menu);
    };
    // Lead is taken and so is Lead_1, so the suffix is added to the last try rather than counted
    // up: Lead, then Lead_1, then Lead_1_2. The second import finds Lead_1_2 in use as well and
    // goes on to Lead_1_2_3.
    const auto first = copy (one.folder.getChildFile ("Lead.xml"));
    const auto second = copy (two.folder.getChildFile ("Lead.xml"));

    EXPECT_EQ (first, user().getChildFile ("Lead_1_2.xml"));
    EXPECT_EQ (second, user().getChildFile ("Lead_1_2_3.xml"));
    EXPECT_EQ (first.loadFileAsString(), "from one");
    EXPECT_EQ (second.loadFileAsString(), "from two");
    // The imports leave the existing Lead files with their original contents.
    EXPECT_EQ (user().getChildFile ("Lead.xml").loadFileAsString(), "original");
    EXPECT_EQ (user().getChildFile ("Lead_1.xml").loadFileAsString(), "original 1");

    // A name used in another letter case counts as taken.
    touch (one.folder.getChildFile ("c.xml"), "lower");
    // c clashes with C among the taken names despite the case difference, so the copy lands as
    // c_1.xml.
    EXPECT_EQ (copy (one.folder.getChildFile ("c.xml")), user().getChildFile ("c_1.xml"));
}
