// The editor window: its layout at the default size, its pages and the page buttons.
#include "EditorFixture.h"

#include "dsp/common/ParameterIds.h"

using torva::test::EditorFixture;

namespace
{
template <typename CardType>
CardType* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* card = dynamic_cast<CardType*> (child))
            return card;
    return nullptr;
}
} // namespace

using EditorPages = EditorFixture;

TEST_F (EditorPages, OpensAtTheDefaultSizeWithTheHomeCards)
{
    auto& ed = openEditor();
    EXPECT_EQ (ed.getWidth(), 910);
    EXPECT_EQ (ed.getHeight(), 700);

    auto* comp = findChild<CompComponent> (ed);
    ASSERT_NE (comp, nullptr);
    EXPECT_TRUE (comp->isVisible());
    EXPECT_EQ (comp->getBounds(), juce::Rectangle<int> (10, 424, 210, 154));
}
