#include "editor/files/DetachedOpen.h"

#include <string>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
    #include <cerrno>
    #include <spawn.h>
    #include <sys/wait.h>

extern char** environ;
#endif

namespace detachedopen
{
const juce::StringArray& desktopOpeners()
{
    static const juce::StringArray openers { "xdg-open", "x-www-browser" };
    return openers;
}

bool open (const juce::String& address, const juce::StringArray& openers)
{
#if JUCE_LINUX || JUCE_BSD
    // The address and the openers reach the shell as arguments, never as script text, so no character of a
    // path can be read as a command. The subshell runs in the background; the shell itself ends at once.
    static const char* const script =
        "address=$1; shift; (for opener in \"$@\"; do \"$opener\" \"$address\" && exit 0; done; exit 1) "
        "</dev/null >/dev/null 2>&1 &";

    juce::StringArray arguments { "/bin/sh", "-c", script, "sh", address };
    arguments.addArray (openers);

    std::vector<std::string> storage;
    for (const auto& argument : arguments)
        storage.emplace_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& argument : storage)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    pid_t shell = 0;
    if (posix_spawn (&shell, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;

    int status = 0;
    while (waitpid (shell, &status, 0) < 0 && errno == EINTR)
    {
    }
    return true;
#else
    juce::ignoreUnused (openers);
    return juce::URL (address).launchInDefaultBrowser();
#endif
}
} // namespace detachedopen
