#include "ChildProcessRunner.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace torva::test
{
namespace
{
// The output kept of a program that writes without end: its last few megabytes.
constexpr size_t outputKept = 4u << 20;

std::string findProgram (const std::string& command)
{
    if (command.find ('/') != std::string::npos)
        return command;
    const char* path = std::getenv ("PATH");
    std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();)
    {
        const auto end = std::min (folders.find (':', start), folders.size());
        const auto folder = folders.substr (start, end - start);
        const auto candidate = (folder.empty() ? std::string (".") : folder) + "/" + command;
        if (::access (candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// The test's environment with the extra "NAME=value" entries in place of any of the same name.
std::vector<std::string> environmentWith (const std::vector<std::string>& extra)
{
    const auto nameOf = [] (const std::string& entry) { return entry.substr (0, entry.find ('=')); };
    std::vector<std::string> entries;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    {
        const std::string entry (*e);
        const bool replaced = std::any_of (extra.begin(), extra.end(),
                                           [&] (const std::string& x) { return nameOf (x) == nameOf (entry); });
        if (! replaced)
            entries.push_back (entry);
    }
    entries.insert (entries.end(), extra.begin(), extra.end());
    return entries;
}

std::vector<char*> pointersTo (const std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (const auto& text : texts)
        pointers.push_back (const_cast<char*> (text.c_str()));
    pointers.push_back (nullptr);
    return pointers;
}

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
        startError = command[0] + " is not on PATH";
        return;
    }

    // Everything the child needs is made before the fork: in a copy of a process with other threads, only
    // system calls are safe until exec.
    const auto arguments = pointersTo (command);
    const auto environmentEntries = environmentWith (extraEnvironment);
    const auto environment = pointersTo (environmentEntries);

    int out[2], status[2];
    if (::pipe2 (out, O_CLOEXEC) != 0)
    {
        startError = std::strerror (errno);
        return;
    }
    if (::pipe2 (status, O_CLOEXEC) != 0)
    {
        startError = std::strerror (errno);
        ::close (out[0]);
        ::close (out[1]);
        return;
    }
    const int nullInput = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();

    const pid_t child = ::fork();
    if (child == 0)
    {
        ::setpgid (0, 0);
        // Killed when the starting thread ends; if the parent died before this line, nobody would.
        if (::prctl (PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit (127);
        if (nullInput >= 0)
            ::dup2 (nullInput, STDIN_FILENO);
        ::dup2 (out[1], STDOUT_FILENO);
        ::dup2 (out[1], STDERR_FILENO);

        // A blocked or ignored signal stays so across exec: the program starts with the defaults.
        sigset_t none;
        ::sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);
        struct sigaction defaults = {};
        defaults.sa_handler = SIG_DFL;
        for (const int signal : { SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGALRM })
            ::sigaction (signal, &defaults, nullptr);

        // Sockets and files the test holds (a bound OSC port, say) stay out of the program.
        ::close_range (3, ~0u, CLOSE_RANGE_CLOEXEC);

        ::execve (program.c_str(), arguments.data(), environment.data());
        const int error = errno;
        (void) ! ::write (status[1], &error, sizeof error);
        ::_exit (127);
    }

    const int forkError = errno;
    ::close (out[1]);
    ::close (status[1]);
    if (nullInput >= 0)
        ::close (nullInput);
    if (child < 0)
    {
        startError = std::strerror (forkError);
        ::close (out[0]);
        ::close (status[0]);
        return;
    }
    // Made here too, so the group exists before any kill of it below, whichever of the two runs first.
    ::setpgid (child, child);

    // The status pipe closes at exec; before that, the child writes why exec failed.
    int execError = 0;
    ssize_t got;
    do
        got = ::read (status[0], &execError, sizeof execError);
    while (got < 0 && errno == EINTR);
    ::close (status[0]);
    if (got == (ssize_t) sizeof execError)
    {
        startError = program + ": " + std::strerror (execError);
        ::close (out[0]);
        ::waitpid (child, nullptr, 0);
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

bool ChildProcessRunner::readUntil (std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done)
{
    if (! wasStarted())
        return false;

    for (;;)
    {
        readAvailableOutput();
        if (done())
            return true;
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

void ChildProcessRunner::readAvailableOutput()
{
    char buffer[65536];
    while (outputPipe >= 0)
    {
        const auto got = ::read (outputPipe, buffer, sizeof buffer);
        if (got > 0)
        {
            output.append (buffer, (size_t) got);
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
    readAvailableOutput();

    int status = 0;
    pid_t collected;
    do
        collected = ::waitpid (processId, &status, 0);
    while (collected < 0 && errno == EINTR);
    exited = true;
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
    if (! wasStarted() || exited)
        return;
    ::kill (-processId, SIGKILL);
    ::kill (processId, SIGKILL); // in case it left its group
    finish (true);
}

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
    run.runs = 1;
    if (! process.wasStarted())
    {
        run.startError = process.getStartError();
        return run;
    }

    if (process.waitForExit (limit))
    {
        run.ending = process.getTerminatingSignal() != 0 ? ProcessRun::Ending::killedBySignal
                                                         : ProcessRun::Ending::exited;
        run.exitCode = process.getExitCode();
        run.signal = process.getTerminatingSignal();
    }
    else
    {
        process.kill();
        run.ending = ProcessRun::Ending::hung;
    }
    run.output = process.getOutput();
    return run;
}

ProcessRun runHostTool (const std::vector<std::string>& command, std::chrono::milliseconds limit,
                        const std::function<void()>& beforeEachRun, const std::vector<std::string>& extraEnvironment)
{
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
        if (attempt < runsAllowed)
            std::fprintf (stderr, "%s hung (still running at its limit of %s): killed, and run once more\n",
                          run.name.c_str(), secondsText (limit).c_str());
    }
    return run;
}
} // namespace torva::test
