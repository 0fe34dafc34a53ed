#include "ChildStart.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace torva::test
{
namespace
{
std::vector<char*> pointersTo (const std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (const auto& text : texts)
        pointers.push_back (const_cast<char*> (text.c_str()));
    pointers.push_back (nullptr);
    return pointers;
}
} // namespace

std::string findProgram (const std::string& command)
{
    if (command.find ('/') != std::string::npos)
        return ::access (command.c_str(), X_OK) == 0 ? command : std::string();
    const char* path = std::getenv ("PATH");
    std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();)
    {
        const auto end = std::min (folders.find (':', start), folders.size());
        const auto candidate = folders.substr (start, end - start) + "/" + command;
        if (end > start && ::access (candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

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

bool hasEnded (pid_t process)
{
    std::ifstream stat ("/proc/" + std::to_string (process) + "/stat");
    std::string line;
    if (! std::getline (stat, line))
        return true;
    const auto state = line.rfind (") ");
    return state == std::string::npos || line[state + 2] == 'Z' || line[state + 2] == 'X';
}

pid_t startChildProcess (const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, int outputFd, std::string& error,
                         const std::vector<int>& passedFds, int parentDeathSignal)
{
    // Everything the child needs is made before the fork: in a copy of a process with other threads, only
    // system calls are safe until exec.
    const auto argumentPointers = pointersTo (arguments);
    const auto environmentPointers = pointersTo (environment);

    // The child writes errno here when exec fails; a successful exec closes it, so the read below returns once
    // the child runs its program (or has failed to).
    int status[2];
    const int nullInput = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nullInput < 0 || ::pipe2 (status, O_CLOEXEC) != 0)
    {
        error = std::strerror (errno);
        if (nullInput >= 0)
            ::close (nullInput);
        return -1;
    }

    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::setpgid (0, 0);
        // If the test died before this line the signal would never come: the child goes instead.
        if (::prctl (PR_SET_PDEATHSIG, parentDeathSignal) != 0 || ::getppid() != parent)
            ::_exit (127);
        ::dup2 (nullInput, STDIN_FILENO);
        ::dup2 (outputFd, STDOUT_FILENO);
        ::dup2 (outputFd, STDERR_FILENO);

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
        for (const int fd : passedFds)
            ::fcntl (fd, F_SETFD, 0);

        ::execve (program.c_str(), argumentPointers.data(), environmentPointers.data());
        const int execError = errno;
        (void) ! ::write (status[1], &execError, sizeof execError);
        ::_exit (127);
    }

    const int forkError = errno;
    ::close (status[1]);
    ::close (nullInput);
    if (child < 0)
    {
        error = std::strerror (forkError);
        ::close (status[0]);
        return -1;
    }
    // Made here too, so the group exists before any kill of it, whichever of the two runs first.
    ::setpgid (child, child);

    int execError = 0;
    ssize_t got;
    do
        got = ::read (status[0], &execError, sizeof execError);
    while (got < 0 && errno == EINTR);
    ::close (status[0]);
    if (got == (ssize_t) sizeof execError)
    {
        error = program + ": " + std::strerror (execError);
        ::waitpid (child, nullptr, 0);
        return -1;
    }
    return child;
}
} // namespace torva::test
