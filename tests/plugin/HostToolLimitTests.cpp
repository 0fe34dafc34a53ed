// The limits on the programs tests start, shown with stand-ins for a host's tools: small shell scripts in a
// temporary folder that hang, hang once, fail, crash or write a lot. A hang must end well inside the test's own
// limit, as a failure that names the tool, and a test that dies must not leave its children running.
#include "../support/ChildProcessRunner.h"
#include "../support/ChildStart.h"
#include "../support/TestHelpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include <unistd.h>

using namespace std::chrono_literals;
using torva::test::ProcessRun;

namespace
{
std::vector<pid_t> idsIn (const juce::File& file)
{
    std::vector<pid_t> ids;
    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
        if (line.trim().isNotEmpty())
            ids.push_back ((pid_t) line.getIntValue());
    return ids;
}

// The stand-in for the host's export tool, named like it, in its own folder: scripts find that folder as
// "$here" and write the ids of their processes to "$here/ids".
juce::File writeStandIn (const juce::File& folder, const std::string& body)
{
    const auto tool = folder.getChildFile ("ardour7-export");
    EXPECT_TRUE (
        tool.replaceWithText ("#!/bin/sh\nhere=$(dirname \"$0\")\n" + juce::String (body), false, false, "\n"));
    EXPECT_TRUE (tool.setExecutePermission (true));
    return tool;
}
} // namespace

// Each case runs its stand-in as a host tool is run; the hanging ones have a short limit, and a "hang" sleeps
// far longer than it. Processes a stand-in started (a sleep in the background) end with it.
TEST (HostToolLimit, AHangIsKilledAndRunOnceMoreAndASecondHangFailsNamingTheTool)
{
    struct Case
    {
        const char* what;
        const char* script;
        std::chrono::milliseconds limit;
        ProcessRun::Ending ending;
        int runs;
        std::vector<const char*> described;
    };
    const Case cases[] = {
        { "a tool that never returns",
          "echo $$ >> \"$here/ids\"\nsleep 1000 &\necho $! >> \"$here/ids\"\necho rendering\nwait\n",
          2s,
          ProcessRun::Ending::hung,
          2,
          { "ardour7-export hung", "limit of 2 s", "each of its 2 runs", "rendering" } },
        { "a tool that hangs once and then works",
          "if [ -e \"$here/hung-once\" ]; then echo rendered; exit 0; fi\ntouch \"$here/hung-once\"\n"
          "echo $$ >> \"$here/ids\"\nexec sleep 1000\n",
          5s,
          ProcessRun::Ending::exited,
          2,
          { "ardour7-export ran to its end on its run 2", "rendered" } },
        { "a tool that fails",
          "echo 'no such session' >&2\nexit 3\n",
          5s,
          ProcessRun::Ending::exited,
          1,
          { "ardour7-export ended with exit code 3", "no such session" } },
        { "a tool that crashes",
          "kill -KILL $$\n",
          5s,
          ProcessRun::Ending::killedBySignal,
          1,
          { "ardour7-export was ended by signal 9" } },
        // Read only after the end, this would fill the pipe and wait for ever.
        { "a tool that writes more than a pipe holds",
          "head -c 1000000 /dev/zero | tr '\\0' x\necho\necho done\n",
          5s,
          ProcessRun::Ending::exited,
          1,
          { "ardour7-export ran to its end", "xxxx\ndone" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        torva::test::TemporaryFolder folder;
        const auto tool = writeStandIn (folder.folder, c.script);

        int runsStarted = 0;
        const auto run = torva::test::runHostTool ({ tool.getFullPathName().toStdString() }, c.limit,
                                                   [&] { ++runsStarted; });
        EXPECT_EQ (run.ending, c.ending) << run.describe();
        EXPECT_EQ (run.runs, c.runs);
        EXPECT_EQ (runsStarted, c.runs);
        EXPECT_EQ (run.succeeded(), c.ending == ProcessRun::Ending::exited && run.exitCode == 0);
        for (const char* part : c.described)
            EXPECT_NE (run.describe().find (part), std::string::npos) << part << " not in: " << run.describe();

        for (const auto id : idsIn (folder.folder.getChildFile ("ids")))
            EXPECT_TRUE (torva::test::waitUntil ([&] { return torva::test::hasEnded (id); }))
                << "process " << id << " of the stand-in still runs after its end";
    }
}

TEST (HostToolLimit, AToolThatCannotStartIsNamed)
{
    const auto run = torva::test::runHostTool ({ "/nonexistent/ardour7-export", "session" }, 5s);
    EXPECT_EQ (run.ending, ProcessRun::Ending::notStarted);
    EXPECT_NE (run.describe().find ("ardour7-export could not be started"), std::string::npos) << run.describe();
}

// The test program runs itself with a marker in its environment; that copy starts a long sleep and kills itself
// without a chance to clean up. The kernel ends the sleep with it.
TEST (ChildProcessRunner, ChildrenEndWithTheTestThatStartedThem)
{
    constexpr const char* marker = "TORVA_TEST_DIES_LEAVING_A_CHILD";
    if (std::getenv (marker) != nullptr)
    {
        torva::test::ChildProcessRunner sleeper ({ "sleep", "1000" });
        std::printf ("sleeper %d in home %s\n", (int) sleeper.getProcessId(), std::getenv ("HOME"));
        std::fflush (stdout);
        std::raise (SIGKILL);
    }

    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const auto self = std::filesystem::read_symlink ("/proc/self/exe").string();
    const auto run = torva::test::runToEnd ({ self, std::string ("--gtest_filter=") + test->test_suite_name() + "."
                                                        + test->name() },
                                            60s, { std::string (marker) + "=1" }, "the dying test");
    ASSERT_EQ (run.ending, ProcessRun::Ending::killedBySignal) << run.describe();
    ASSERT_EQ (run.signal, SIGKILL) << run.describe();

    std::smatch found;
    ASSERT_TRUE (std::regex_search (run.output, found, std::regex ("sleeper ([0-9]+) in home (/\\S+)")))
        << run.describe();
    const auto sleeper = (pid_t) std::stoi (found[1]);
    // Its home is a test home of its own (it never reached its own clean-up).
    if (std::string (found[2]).find ("torva-test-home-") != std::string::npos)
        std::filesystem::remove_all (std::string (found[2]));

    ASSERT_GT (sleeper, 0) << run.describe();
    EXPECT_TRUE (torva::test::waitUntil ([&] { return torva::test::hasEnded (sleeper); }))
        << "sleep (process " << sleeper << ") outlived the test that started it";
}

// What a harness waits for before it talks to a program it started: a line of its output, while it runs on.
TEST (ChildProcessRunner, WaitsForOutputWhileTheProgramRunsAndStopsWaitingWhenItEnds)
{
    {
        torva::test::ChildProcessRunner server ({ "sh", "-c", "echo listening; exec sleep 1000" });
        ASSERT_TRUE (server.wasStarted()) << server.getStartError();
        EXPECT_TRUE (server.waitForOutput ("listening", 1000s)) << server.getOutput();
        EXPECT_FALSE (server.hasExited());
        const auto id = server.getProcessId();
        server.kill();
        EXPECT_TRUE (server.hasExited());
        EXPECT_EQ (server.getTerminatingSignal(), SIGKILL);
        EXPECT_TRUE (torva::test::hasEnded (id));
    }
    {
        // Text that never comes: the wait ends with the program, not at the (far) limit.
        torva::test::ChildProcessRunner program ({ "sh", "-c", "echo something else; exit 4" });
        EXPECT_FALSE (program.waitForOutput ("listening", 1000s));
        EXPECT_TRUE (program.hasExited());
        EXPECT_EQ (program.getExitCode(), 4);
        EXPECT_EQ (program.getOutput(), "something else\n");
    }
}
