// The editor's size: stored sizes brought within the limits and the ratio, the cap at 86 % of the display's
// usable height, no cap without a display, and the size written back to the processor while the editor is open.
#include "EditorFixture.h"

#include <limits>

using torva::test::EditorFixture;
using torva::test::useScreen;

namespace
{
class EditorSize : public EditorFixture
{
protected:
    // Restores a state whose stored editor size is the given one, as a host reopening a project would.
    void restoreStoredSize (int width, int height)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        xml->setAttribute ("windowWidth", width);
        xml->setAttribute ("windowHeight", height);
        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary (*xml, changed);
        processor.setStateInformation (changed.getData(), (int) changed.getSize());
    }

    juce::Point<int> storedSize()
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        return { xml->getIntAttribute ("windowWidth"), xml->getIntAttribute ("windowHeight") };
    }
};
} // namespace

TEST_F (EditorSize, StoredSizesOpenWithinTheLimitsAndTheRatio)
{
    struct Case
    {
        int storedWidth, storedHeight, width, height;
    };
    const Case cases[] = {
        { 1040, 800, 1040, 800 },   { 1, 1, 806, 620 },         { 5000, 100, 806, 620 },
        { 5000, 5000, 1560, 1200 }, { 1560, 1200, 1560, 1200 },
    };
    for (const auto& c : cases)
    {
        restoreStoredSize (c.storedWidth, c.storedHeight);
        auto& ed = openEditor();
        EXPECT_EQ (ed.getWidth(), c.width) << c.storedWidth << " x " << c.storedHeight;
        EXPECT_EQ (ed.getHeight(), c.height) << c.storedWidth << " x " << c.storedHeight;
        closeEditor();
    }
}

TEST_F (EditorSize, TooTallForTheScreenIsCappedAt86PercentOfItsUsableHeight)
{
    restoreStoredSize (1560, 1200);
    useScreen (1024, 768);
    auto& ed = openEditor();
    EXPECT_EQ (ed.getMaxEditorHeight(), 660);
    EXPECT_EQ (ed.getHeight(), 660);
    EXPECT_EQ (ed.getWidth(), 858);
    closeEditor();

    // Inside a host's window on a small screen the cap goes below the limit users can drag to.
    useScreen (800, 600);
    juce::Component hostWindow;
    hostWindow.setBounds (0, 0, 1000, 800);
    hostWindow.addToDesktop (0);
    std::unique_ptr<juce::AudioProcessorEditor> embedded (processor.createEditorIfNeeded());
    hostWindow.addAndMakeVisible (*embedded);
    embedded->resized();
    EXPECT_EQ (embedded->getHeight(), 516);
    EXPECT_EQ (embedded->getWidth(), 670);
    processor.editorBeingDeleted (embedded.get());
}

TEST_F (EditorSize, WithoutADisplayNothingIsCapped)
{
    useScreen (0, 0);
    auto& ed = openEditor();
    EXPECT_EQ (ed.getMaxEditorHeight(), std::numeric_limits<int>::max());
    EXPECT_EQ (ed.getWidth(), 910);
    EXPECT_EQ (ed.getHeight(), 700);
}

TEST_F (EditorSize, AHostSavingWhileTheEditorIsOpenStoresTheSizeOnScreen)
{
    auto& ed = openEditor();
    ed.setSize (1300, 1000);
    EXPECT_EQ (storedSize(), juce::Point<int> (1300, 1000));

    ed.setSize (1040, 800);
    EXPECT_EQ (storedSize(), juce::Point<int> (1040, 800));

    // The next editor opens at the size the last one had.
    closeEditor();
    EXPECT_EQ (openEditor().getBounds().getWidth(), 1040);
}
