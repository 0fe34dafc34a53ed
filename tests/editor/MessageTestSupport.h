#pragma once

// What a user must be able to read of a message the editor shows where something was asked for: the whole of
// it, inside its box and apart from the buttons beside it.
#include "editor/popups/ConfirmComponent.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace torva::test
{
// The box shows its whole message (nothing shortened), each line within the message area, which lies clear of
// the box's buttons; the buttons keep the layout rules.
inline void expectMessageShownWhole (ConfirmComponent& box)
{
    ASSERT_TRUE (box.isVisible());
    EXPECT_EQ (box.getShownLines().joinIntoString (" "), box.message);
    const auto area = box.getMessageArea();
    const auto font = box.getMessageFont();
    EXPECT_TRUE (box.getLocalBounds().contains (area));
    EXPECT_LE ((float) box.getShownLines().size() * font.getHeight(), (float) area.getHeight());
    for (const auto& line : box.getShownLines())
        EXPECT_LE (font.getStringWidthFloat (line), (float) area.getWidth()) << line;
    for (auto* button : { &box.confirmButton, &box.backButton })
    {
        if (button->isVisible())
        {
            EXPECT_FALSE (area.intersects (button->getBounds())) << button->getButtonText();
        }
    }
    expectLayoutRules (box);
}
} // namespace torva::test
