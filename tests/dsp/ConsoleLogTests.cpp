// The console log line: colour by level, maker tag, local time, message cut to 1023 bytes.
#include <gtest/gtest.h>

#include "../support/TestHelpers.h"
#include "processor/Log.h"

#include <cstdio>
#include <regex>
#include <string>

namespace
{
// Runs one log call with the message passed as a "%s" argument, so any percent signs in it print
// as they stand, and returns the captured output.
std::string capture (int level, const std::string& message)
{
    return torva::test::captureLogOutput ([&] { logToConsole (level, "%s", message.c_str()); });
}
} // namespace

TEST (ConsoleLog, LinesCarryTagTimeAndColourByLevel)
{
    const std::pair<int, std::string> colours[] = {
        { 0, "\033[32m" }, { 1, "\033[33m" }, { 2, "\033[31m" }, { 5, "\033[0m" }, { -1, "\033[0m" },
    };
    const std::regex line (
        R"(^\[ZELK - \d{4}/\d{2}/\d{2} - \d{2}:\d{2}:\d{2}\] --> Setting Amp Volume: 2\.00 dB\x1b\[0m\n$)");

    // Levels 5 and -1 lie outside 0 to 2 and must open with the same code that ends every line.
    for (const auto& [level, colour] : colours)
    {
        const auto text = capture (level, "Setting Amp Volume: 2.00 dB");
        // rfind from position 0 only matches at the start, so the colour must open the line.
        ASSERT_EQ (text.rfind (colour, 0), 0u) << level;
        EXPECT_TRUE (std::regex_match (text.substr (colour.size()), line)) << text;
    }
}

TEST (ConsoleLog, LongMessagesAreCutTo1023Bytes)
{
    const auto text = capture (0, std::string (2000, 'x'));
    // The message starts after the 4-byte arrow and ends where the closing code begins; 2000 bytes
    // in must leave 1023.
    const auto start = text.find ("--> ") + 4;
    const auto end = text.find ("\033[0m", start);
    EXPECT_EQ (end - start, 1023u);
    EXPECT_EQ (text.substr (end), "\033[0m\n");
}
