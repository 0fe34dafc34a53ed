#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace torva::test
{
// A program a test starts, with a limit that acts. The program runs in a process group of its own, so ending
// it ends what it started too (and what it leaves running when it ends is ended with it); its standard output and error are read into one text while it runs, so a program
// that writes more than a pipe holds never blocks on it, and what it wrote before a hang is there to show.
//
// The child is killed when the thread that started it ends (the kernel's parent-death signal): a test that dies
// takes its children with it. Start children from the thread that waits for them (a test's own thread).
//
// Limits are measured on the steady clock from the call that waits, never by a slower outside limit.
class ChildProcessRunner
{
public:
    // Starts the command (searched on PATH when it has no slash) with the test's environment plus the given
    // "NAME=value" entries, and standard input from /dev/null. The name, by default the command's file name,
    // is how failures call the program.
    explicit ChildProcessRunner (const std::vector<std::string>& command,
                                 const std::vector<std::string>& extraEnvironment = {}, std::string name = {});
    // Ends the process group and collects the process if it still runs.
    ~ChildProcessRunner();

    bool wasStarted() const { return processId > 0; }
    // Why the start failed, when it did.
    const std::string& getStartError() const { return startError; }
    pid_t getProcessId() const { return processId; }
    const std::string& getName() const { return name; }

    // Reads the output until the process has ended or the limit has passed. True when it ended; the process
    // still runs otherwise (kill() ends it).
    bool waitForExit (std::chrono::milliseconds limit);

    // Reads the output until it contains the text, the process has ended or the limit has passed. True when
    // the text came.
    bool waitForOutput (const std::string& text, std::chrono::milliseconds limit);

    // Ends the process and everything in its group by their id (SIGKILL), and collects it.
    void kill();

    bool hasExited() const { return exited; }
    // Valid once it has exited: its exit code, or the signal that ended it (0 when it exited by itself).
    int getExitCode() const { return exitCode; }
    int getTerminatingSignal() const { return terminatingSignal; }

    // What it wrote so far, standard output and error as they came. A program that writes without end keeps
    // only its last few megabytes here.
    const std::string& getOutput() const { return output; }

private:
    bool readUntil (std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done);
    void readAvailableOutput();
    bool collectIfEnded();
    void finish (bool stillHeld);

    std::string name, startError, output;
    pid_t processId = -1;
    int outputPipe = -1;
    bool exited = false;
    int exitCode = -1, terminatingSignal = 0;

    ChildProcessRunner (const ChildProcessRunner&) = delete;
    ChildProcessRunner& operator= (const ChildProcessRunner&) = delete;
};

// How a program a test ran ended, with what it wrote: enough for a failure message that says what happened.
struct ProcessRun
{
    enum class Ending
    {
        notStarted,
        exited,
        killedBySignal,
        hung // ran past its limit and was killed
    };

    std::string name;
    Ending ending = Ending::notStarted;
    int exitCode = -1;
    int signal = 0;
    int runs = 0;
    std::chrono::milliseconds limit {};
    std::string output;
    std::string startError;

    bool succeeded() const { return ending == Ending::exited && exitCode == 0; }
    // One line that names the program and says how it ended, then its output.
    std::string describe() const;
};

// For a child the test forked to run code of its own (a death test's statement): ends it with SIGALRM after that
// many seconds, so a hang there fails the test (the failure shows the alarm's signal), and at once when the test
// that started it ends. Until this runs, the child outlives a test that dies; the alarm still ends it.
void endThisProcessAfter (unsigned seconds);

// Runs the command to its end, or kills it at the limit.
ProcessRun runToEnd (const std::vector<std::string>& command, std::chrono::milliseconds limit,
                     const std::vector<std::string>& extraEnvironment = {}, const std::string& name = {});

// A host's own tool (a plug-in host's command-line export, say) may hang by a fault of its own that has nothing to
// do with what is tested: one that hangs is killed and run once more, after beforeEachRun has cleared what a
// run leaves behind. A second hang is the result (a hang caused by what is tested hangs every time).
ProcessRun runHostTool (const std::vector<std::string>& command, std::chrono::milliseconds limit,
                        const std::function<void()>& beforeEachRun = {},
                        const std::vector<std::string>& extraEnvironment = {});
} // namespace torva::test
