#pragma once

// One real processor with its real editor, shown on the (virtual) desktop so that layout, painting and
// synthesised mouse events run as they do for a user.
#include "editor/ZkPluginAudioProcessorEditor.h"
#include "processor/ZkPluginAudioProcessor.h"
#include "../support/TestHelpers.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace juce
{
inline void PrintTo (const Rectangle<int>& r, std::ostream* os)
{
    *os << r.toString();
}
inline void PrintTo (const Colour& c, std::ostream* os)
{
    *os << c.toDisplayString (true);
}
} // namespace juce

namespace torva::test
{
class EditorFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ignoreXErrors(); }
    // A screen large enough for the largest editor, unless a test says otherwise.
    void SetUp() override { useScreen (1920, 1440); }
    void TearDown() override { closeEditor(); }

    ZkPluginAudioProcessorEditor& openEditor()
    {
        editor.reset (dynamic_cast<ZkPluginAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        if (editor != nullptr)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
        }
        return *editor;
    }

    void closeEditor()
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // Sets a parameter by its plain value as automation would, then lets the editor follow.
    void setParameter (const char* id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        runPendingMessages();
    }

    float parameterValue (const char* id) const { return processor.parameters.getRawParameterValue (id)->load(); }

    ZkPluginAudioProcessor processor;
    std::unique_ptr<ZkPluginAudioProcessorEditor> editor;
};
} // namespace torva::test
