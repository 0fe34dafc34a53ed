#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace torva::test
{
// Puts the program's folder in the user's Documents (presets, responses, stage mode) back as it was when each
// test began: what a test wrote is removed, what it changed or removed is written back. Every test of a test
// program then starts from the same files, whatever ran before it and in whatever order.
class UserFolderGuard : public testing::EmptyTestEventListener
{
public:
    void OnTestStart (const testing::TestInfo&) override;
    void OnTestEnd (const testing::TestInfo&) override;

private:
    // The content of each regular file (none for one too large to keep), by path; the folders, with no content.
    struct Entry
    {
        bool isFolder = false;
        std::optional<std::string> content;
    };
    std::map<std::filesystem::path, Entry> before;
    std::filesystem::path folder;
};
} // namespace torva::test
