#pragma once

#include <csignal>
#include <string>
#include <vector>

#include <sys/types.h>

// How every program a test runs is started, by the child-process runner and by the standalone program's harness.
namespace torva::test
{
// The file exec would run for the command: itself when it has a slash, else searched on the test's PATH. Empty
// when there is none that may be run.
std::string findProgram (const std::string& command);

// The test's environment with the extra "NAME=value" entries in place of any of the same name.
std::vector<std::string> environmentWith (const std::vector<std::string>& extra);

// True once the process is gone: collected, or dead and waiting for whoever inherited it to collect it.
bool hasEnded (pid_t process);

// Starts the program (a path, as findProgram gives) with the arguments (the first is its name) and the whole
// environment, as a child of the calling thread that leads a process group of its own. Its standard input is
// /dev/null, its standard output and error go to outputFd, signals are at their defaults, and of the test's
// descriptors only passedFds stay open in it. The kernel sends it parentDeathSignal when the starting thread
// ends, so a test that dies takes its children along. Returns its id once it runs the program, or -1 with the
// reason in error.
pid_t startChildProcess (const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, int outputFd, std::string& error,
                         const std::vector<int>& passedFds = {}, int parentDeathSignal = SIGKILL);
} // namespace torva::test
