#include "UserFolderGuard.h"
#include "processor/Log.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

// Every test process runs with HOME in a fresh temporary folder, so the processor's Documents folder
// (and anything else JUCE derives from HOME) never touches the real home folder.
int main (int argc, char** argv)
{
    char pattern[] = "/tmp/torva-test-home-XXXXXX";
    const char* home = ::mkdtemp (pattern);
    if (home == nullptr)
        return 2;
    ::setenv ("HOME", home, 1);
    ::unsetenv ("XDG_DOCUMENTS_DIR");
    ::unsetenv ("XDG_CONFIG_HOME");

    // The program's log lines would bury the test report; TORVA_TEST_LOG=1 brings them back.
    setConsoleLogEnabled (std::getenv ("TORVA_TEST_LOG") != nullptr);

    testing::InitGoogleTest (&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append (new torva::test::UserFolderGuard());
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    std::system (("rm -rf '" + std::string (home) + "'").c_str());
    return result;
}
