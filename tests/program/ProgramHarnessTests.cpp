#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "ProgramHarness.h"
#include "../support/ChildStart.h"

#include <csignal>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace torva::program;

namespace
{
// The messages of the failures reported while the action ran, kept from the test's own result.
std::vector<std::string> failuresOf (const std::function<void()>& action)
{
    testing::TestPartResultArray failures;
    {
        testing::ScopedFakeTestPartResultReporter reporter (
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        action();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < failures.size(); ++i)
        messages.push_back (failures.GetTestPartResult (i).message());
    return messages;
}
} // namespace

// The harness's own promises, which every program test leans on: a crashed test leaves nothing running, a
// command past its limit is ended and named, and a recording that never came is a failure, not a crash.
TEST (ProgramHarness, ChildrenEndWhenTheTestProcessThatStartedThemDies)
{
    int pipeFds[2];
    ASSERT_EQ (::pipe (pipeFds), 0);

    // A copy of this process starts a child and dies at once, running no destructor: a crash.
    const auto copy = ::fork();
    ASSERT_GE (copy, 0);
    if (copy == 0)
    {
        auto* child = new Process ({ "sleep", "1000" }, {});
        const int pid = child->getPid();
        [[maybe_unused]] const auto written = ::write (pipeFds[1], &pid, sizeof (pid));
        ::kill (::getpid(), SIGKILL);
    }

    ::close (pipeFds[1]);
    int child = -1;
    const auto n = ::read (pipeFds[0], &child, sizeof (child));
    ::close (pipeFds[0]);
    int status = 0;
    ::waitpid (copy, &status, 0);
    ASSERT_EQ (n, (ssize_t) sizeof (child)) << "the copy started no child";
    ASSERT_GT (child, 0);

    EXPECT_TRUE (waitUntil ([&] { return torva::test::hasEnded (child); }, 30000))
        << "sleep (pid " << child << ") outlived the process that started it";
    if (! torva::test::hasEnded (child))
        ::kill (child, SIGKILL);
}

TEST (ProgramHarness, ACommandPastItsLimitIsEndedAndNamed)
{
    const auto failures = failuresOf ([] { runAndCapture ({ "sleep", "1000" }, {}, 100); });

    ASSERT_EQ (failures.size(), 1u);
    const auto& message = failures.front();
    EXPECT_NE (message.find ("sleep (pid "), std::string::npos) << message;
    EXPECT_NE (message.find ("ended"), std::string::npos) << message;
}

TEST (ProgramHarness, ARecordingThatNeverCameIsAFailureNotACrash)
{
    JackServer jack;
    ASSERT_TRUE (jack.isRunning()) << jack.describeFailure();
    TemporaryFolder folder { "torva-harness" };

    juce::AudioBuffer<float> audio;
    const auto failures = failuresOf ([&] { audio = jack.record ({ "nobody:out_1" }, 0.5, folder.folder); });

    ASSERT_EQ (failures.size(), 1u);
    const auto& message = failures.front();
    EXPECT_NE (message.find ("jack_rec left no recording of nobody:out_1"), std::string::npos) << message;
    EXPECT_EQ (audio.getNumSamples(), 0);
}
