/*
 * Starts a test's child program and waits on it with a deadline. The constructor finds the
 * program, opens a close-on-exec pipe and starts the child with its output on that pipe, keeping a
 * nonblocking read end. Both waits go through readUntil, which drains the pipe, tests its
 * condition, checks whether the child has ended, then polls for at most 100 ms at a time. finish
 * kills the group while the ended child still holds its ids, drains the rest, reaps it and records
 * how it ended. kill and the destructor both end there, and runToEnd and runHostTool wrap one or
 * two runs into a ProcessRun.
 */
#include "ChildProcessRunner.h"
#include "ChildStart.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace torva::test
{
namespace
{
// The output kept of a program that writes without end: its last few megabytes.
constexpr size_t outputKept = 4u << 20;

// Turns milliseconds into seconds with %g, so 1500 ms reads "1.5 s" and 30000 ms reads "30 s".
std::string secondsText (std::chrono::milliseconds duration)
{
    char text[32];
    std::snprintf (text, sizeof text, "%g s", (double) duration.count() / 1000.0);
    return text;
}
} // namespace

ChildProcessRunner::ChildProcessRunner (const std::vector<std::string>& command,
                                        const std::vector<std::string>& extraEnvironment, std::string nameToShow)
    : name (std::move (nameToShow))
{
    // Every early return leaves processId at -1, so wasStarted() is false and the error text says
    // why.
    if (command.empty())
    {
        startError = "no command given";
        return;
    }
    if (name.empty())
        name = std::filesystem::path (command[0]).filename().string();

    const auto program = findProgram (command[0]);
    if (program.empty())
    {
        startError = command[0] + " is not a program on PATH that may be run";
        return;
    }

    // Close-on-exec keeps the parent's copies out of the child; the child gets the write end on
    // its standard output and error by dup2.
    int out[2];
    if (::pipe2 (out, O_CLOEXEC) != 0)
    {
        startError = std::strerror (errno);
        return;
    }
    // The parent's write end is closed at once, so the read end reaches end of file only when the
    // child and everything that inherited the pipe have closed it.
    const pid_t child = startChildProcess (program, command, environmentWith (extraEnvironment), out[1], startError);
    ::close (out[1]);
    if (child < 0)
    {
        ::close (out[0]);
        return;
    }

    processId = child;
    outputPipe = out[0];
    ::fcntl (outputPipe, F_SETFL, ::fcntl (outputPipe, F_GETFL) | O_NONBLOCK);
}

ChildProcessRunner::~ChildProcessRunner()
{
    kill();
}

bool ChildProcessRunner::waitForExit (std::chrono::milliseconds limit)
{
    return readUntil (std::chrono::steady_clock::now() + limit, [this] { return exited; });
}

bool ChildProcessRunner::waitForOutput (const std::string& text, std::chrono::milliseconds limit)
{
    return readUntil (std::chrono::steady_clock::now() + limit,
                      [&] { return output.find (text) != std::string::npos; });
}

// Without a started process this returns false at once, and waitForExit reports that it did not
// exit.
bool ChildProcessRunner::readUntil (std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done)
{
    if (! wasStarted())
        return false;

    for (;;)
    {
        readAvailableOutput();
        if (done())
            return true;
        // After finish has drained the last output, done() is asked once more, so text written
        // just before the end still counts.
        if (exited || collectIfEnded())
            return done();

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline
                                                                                 - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;

        // Output wakes this at once, and so does the end of a program whose output closes with it; the short
        // wait only bounds how late the end of one that left the output open to a child is seen.
        pollfd pending { outputPipe, POLLIN, 0 };
        ::poll (&pending, outputPipe >= 0 ? 1 : 0, (int) std::min<long long> (left.count() + 1, 100));
    }
}

// Reads in 64 KiB pieces until the pipe is empty; end of file or an error other than EINTR and
// EAGAIN closes the pipe and marks it -1, which ends the loop.
void ChildProcessRunner::readAvailableOutput()
{
    char buffer[65536];
    while (outputPipe >= 0)
    {
        const auto got = ::read (outputPipe, buffer, sizeof buffer);
        if (got > 0)
        {
            output.append (buffer, (size_t) got);
            // Trims only past twice the limit: at 8 MiB plus one byte it keeps the last 4 MiB, so
            // the costly erase runs once per 4 MiB written, not on every read.
            if (output.size() > 2 * outputKept)
                output.erase (0, output.size() - outputKept);
        }
        else if (got < 0 && errno == EINTR)
            continue;
        else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        else
        {
            ::close (outputPipe);
            outputPipe = -1;
        }
    }
}

bool ChildProcessRunner::collectIfEnded()
{
    siginfo_t info {};
    // WNOWAIT leaves the ended child unreaped, so finish can still signal its group. With WNOHANG,
    // a si_pid of 0 means it is still running.
    if (::waitid (P_PID, (id_t) processId, &info, WEXITED | WNOHANG | WNOWAIT) == 0)
    {
        if (info.si_pid == 0)
            return false;
        finish (true);
    }
    else if (errno == ECHILD)
        finish (false); // collected by someone else (SIGCHLD ignored): gone, its id no longer ours to signal
    else
        return false;
    return true;
}

void ChildProcessRunner::finish (bool stillHeld)
{
    // Until it is collected, the ended process holds its id and its group's: what it left running in the group
    // ends with it, and the id signalled cannot belong to another process yet.
    if (stillHeld)
        ::kill (-processId, SIGKILL);
    // The output written just before the end is read while the pipe may still hold it.
    readAvailableOutput();

    int status = 0;
    pid_t collected;
    do
        collected = ::waitpid (processId, &status, 0);
    while (collected < 0 && errno == EINTR);
    exited = true;
    // Only a normal exit gives an exit code. A child ended by SIGKILL gives an exit code of -1 and
    // a terminating signal of 9.
    exitCode = collected == processId && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    terminatingSignal = collected == processId && WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    if (outputPipe >= 0)
    {
        ::close (outputPipe);
        outputPipe = -1;
    }
}

void ChildProcessRunner::kill()
{
    // A child already reaped is never signalled, because its id may by then belong to another
    // process.
    if (! wasStarted() || exited)
        return;
    ::kill (-processId, SIGKILL);
    ::kill (processId, SIGKILL); // in case it left its group
    finish (true);
}

// Builds one line, e.g. "tool ended with exit code 3 on its run 2 (the runs before it hung),
// writing nothing".
std::string ProcessRun::describe() const
{
    std::string text;
    switch (ending)
    {
        case Ending::notStarted:
            return name + " could not be started: " + startError;
        case Ending::exited:
            text = name + (exitCode == 0 ? " ran to its end" : " ended with exit code " + std::to_string (exitCode));
            break;
        case Ending::killedBySignal:
            text = name + " was ended by signal " + std::to_string (signal) + " (" + ::strsignal (signal) + ")";
            break;
        case Ending::hung:
            text = name + " hung: it was still running at its limit of " + secondsText (limit) + " and was killed";
            break;
    }
    if (runs > 1)
        text += ending == Ending::hung ? ", on each of its " + std::to_string (runs) + " runs"
                                       : " on its run " + std::to_string (runs) + " (the runs before it hung)";
    return text + (output.empty() ? ", writing nothing" : "; its output:\n" + output);
}

// The alarm delivers SIGALRM after the given seconds. The parent-death signal ends this process
// with SIGKILL when the thread that forked it ends.
void endThisProcessAfter (unsigned seconds)
{
    ::alarm (seconds);
    ::prctl (PR_SET_PDEATHSIG, SIGKILL);
}

ProcessRun runToEnd (const std::vector<std::string>& command, std::chrono::milliseconds limit,
                     const std::vector<std::string>& extraEnvironment, const std::string& name)
{
    ChildProcessRunner process (command, extraEnvironment, name);
    ProcessRun run;
    run.name = process.getName();
    run.limit = limit;
    // runs is always 1 here; runHostTool overwrites it with the attempt number.
    run.runs = 1;
    if (! process.wasStarted())
    {
        run.startError = process.getStartError();
        return run;
    }

    if (process.waitForExit (limit))
    {
        // A signal that ended it wins over the exit code, which is then -1.
        run.ending = process.getTerminatingSignal() != 0 ? ProcessRun::Ending::killedBySignal
                                                         : ProcessRun::Ending::exited;
        run.exitCode = process.getExitCode();
        run.signal = process.getTerminatingSignal();
    }
    else
    {
        // A hang leaves exitCode at -1 and signal at 0, even though SIGKILL ended it.
        process.kill();
        run.ending = ProcessRun::Ending::hung;
    }
    run.output = process.getOutput();
    return run;
}

ProcessRun runHostTool (const std::vector<std::string>& command, std::chrono::milliseconds limit,
                        const std::function<void()>& beforeEachRun, const std::vector<std::string>& extraEnvironment)
{
    // At most two runs; any ending but a hang stops the loop, and the last run's result is
    // returned.
    constexpr int runsAllowed = 2;
    ProcessRun run;
    for (int attempt = 1; attempt <= runsAllowed; ++attempt)
    {
        if (beforeEachRun)
            beforeEachRun();
        run = runToEnd (command, limit, extraEnvironment);
        run.runs = attempt;
        if (run.ending != ProcessRun::Ending::hung)
            break;
        // The notice is printed only between runs, never after the final hang.
        if (attempt < runsAllowed)
            std::fprintf (stderr, "%s hung (still running at its limit of %s): killed, and run once more\n",
                          run.name.c_str(), secondsText (limit).c_str());
    }
    return run;
}
} // namespace torva::test
