#include "ProgramHarness.h"
#include "../support/ChildStart.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_osc/juce_osc.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>


namespace torva::program
{
namespace
{
// The program opens and closes windows (menus, tooltips) while the tests look at the screen: a window listed a
// moment ago may be gone when it is asked about, and the call that met that error just fails. Any other error is
// kept for the request that caused it to report (Xlib's default handler would end the test process, leaving
// its servers and the program behind).
std::atomic<int> unexpectedXError { 0 };

int recordXError (Display*, XErrorEvent* error)
{
    if (error->error_code != BadWindow && error->error_code != BadDrawable)
        unexpectedXError = error->error_code;
    return 0;
}

// Fails the test, naming the request, when an X error other than a vanished window arrived since the last check.
// The caller has synchronised with the server, so every error of its requests has arrived.
bool noXErrorsAfter (const char* request)
{
    if (const auto code = unexpectedXError.exchange (0); code != 0)
    {
        ADD_FAILURE() << request << " met X error " << code;
        return false;
    }
    return true;
}

std::atomic<int> uniqueCounter { 0 };

std::string uniqueSuffix()
{
    return std::to_string (::getpid()) + "-" + std::to_string (++uniqueCounter);
}

int millisecondsLeft (std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline
                                                                             - std::chrono::steady_clock::now());
    return (int) std::max<long long> (0, left.count());
}

// How long a process may take to end after SIGTERM before it is killed: a fault, not a busy machine, reaches it.
constexpr int terminationGraceMs = 30000;
} // namespace

//==============================================================================
Process::Process (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                  const std::string& outputFile, const std::vector<int>& passedFds, int parentDeathSignal)
{
    const int fd = ::open (outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        ADD_FAILURE() << "could not open " << outputFile << " for " << arguments.front() << ": "
                      << std::strerror (errno);
        return;
    }
    start (arguments, environment, fd, passedFds, parentDeathSignal);
    ::close (fd);
}

Process::Process (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                  int outputFd)
{
    start (arguments, environment, outputFd, {}, SIGKILL);
}

Process::~Process()
{
    terminate();
}

void Process::start (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                     int outputFd, const std::vector<int>& passedFds, int parentDeathSignal)
{
    name = juce::File (arguments.front()).getFileName().toStdString();
    const auto executable = torva::test::findProgram (arguments.front());
    if (executable.empty())
    {
        ADD_FAILURE() << "no program " << arguments.front() << " on the PATH";
        return;
    }

    std::vector<std::string> extraEnvironment;
    for (const auto& [key, value] : environment)
        extraEnvironment.push_back (key + "=" + value);
    std::string error;
    pid = torva::test::startChildProcess (executable, arguments, torva::test::environmentWith (extraEnvironment),
                                          outputFd, error, passedFds, parentDeathSignal);
    if (pid < 0)
        ADD_FAILURE() << "could not run " << name << ": " << error;
}

std::string Process::describe() const
{
    return name + " (pid " + std::to_string (pid) + ")";
}

std::string Process::describeEnd()
{
    if (pid <= 0)
        return name + " did not start";
    if (! waitForExit (0).has_value())
        return describe() + " is running";
    if (WIFSIGNALED (waitStatus))
        return describe() + " was ended by signal " + std::to_string (WTERMSIG (waitStatus));
    return describe() + " exited with " + std::to_string (*exitCode);
}

bool Process::isRunning()
{
    return pid > 0 && ! waitForExit (0).has_value();
}

std::optional<int> Process::waitForExit (int timeoutMs)
{
    if (exitCode.has_value() || pid <= 0)
        return exitCode;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        // Seen ended but not yet collected, the process still holds its id, so its group's id cannot have been
        // taken by another: whatever it started and left behind goes now, then it is collected.
        siginfo_t info {};
        const int result = ::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT);
        if (result == 0 && info.si_pid == pid)
        {
            endGroup (SIGKILL);
            int status = 0;
            while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
            {
            }
            waitStatus = status;
            exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            return exitCode;
        }
        if (result < 0 && errno != EINTR)
        {
            ADD_FAILURE() << "lost track of " << describe() << ": " << std::strerror (errno);
            exitCode = -1;
            return exitCode;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

void Process::endGroup (int signal)
{
    // Only while the leader is not yet collected: after that its id, and so the group's, may belong to another.
    if (pid > 0 && ! exitCode.has_value())
        ::kill (-pid, signal);
}

void Process::terminate()
{
    if (pid <= 0 || exitCode.has_value())
        return;

    endGroup (SIGTERM);
    if (! waitForExit (terminationGraceMs).has_value())
    {
        ADD_FAILURE() << describe() << " was still running " << terminationGraceMs / 1000 << " s after SIGTERM: killed";
        endGroup (SIGKILL);
        waitForExit (terminationGraceMs);
    }
}

std::string runAndCapture (const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, int timeoutMs)
{
    int output[2];
    if (::pipe2 (output, O_CLOEXEC) != 0)
    {
        ADD_FAILURE() << "no pipe for " << arguments.front() << ": " << std::strerror (errno);
        return {};
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    Process process (arguments, environment, output[1]);
    ::close (output[1]);

    // Read until every writer has closed the pipe (the command and anything it left running) or the limit.
    std::string text;
    for (;;)
    {
        pollfd readable { output[0], POLLIN, 0 };
        const auto ready = ::poll (&readable, 1, std::min (100, millisecondsLeft (deadline)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0)
        {
            char buffer[4096];
            const auto n = ::read (output[0], buffer, sizeof (buffer));
            if (n > 0)
                text.append (buffer, (size_t) n);
            else if (n == 0 || errno != EINTR)
                break;
        }
        else if (millisecondsLeft (deadline) == 0)
            break;
    }
    ::close (output[0]);

    if (process.hasStarted() && ! process.waitForExit (millisecondsLeft (deadline)).has_value())
    {
        ADD_FAILURE() << process.describe() << " had not finished after " << timeoutMs / 1000 << " s: ended";
        process.terminate();
    }
    return text;
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
}

//==============================================================================
XServer::XServer()
{
    // Two servers started at once may pick the same display number, and the one that loses fails (on its
    // keyboard map, or its socket): it is started again while the time allows.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (1);
    std::string number;
    for (number = startServer(); number.empty() && millisecondsLeft (deadline) > 0; number = startServer())
        std::this_thread::sleep_for (std::chrono::milliseconds (200));

    if (number.empty())
    {
        ADD_FAILURE() << server->describeEnd() << " gave no display number";
        return;
    }

    displayNumber = std::stoi (number);
    display = XOpenDisplay (getDisplayName().c_str());
    if (display == nullptr)
        return;
    XSetErrorHandler (recordXError);

    // Created while this connection stays open: the server keeps them for every later client.
    XInternAtom (display, "WM_PROTOCOLS", False);
    XInternAtom (display, "WM_DELETE_WINDOW", False);
    XSync (display, False);
    noXErrorsAfter ("creating the window-manager atoms");
}

std::string XServer::startServer()
{
    // Xvfb picks a free display number itself and writes it to the pipe once it accepts clients.
    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return {};

    server = nullptr;
    logFile.deleteFile();
    server = std::make_unique<Process> (std::vector<std::string> { "Xvfb", "-displayfd", std::to_string (fds[1]),
                                                                   "-noreset", "-nolisten", "tcp", "-screen", "0",
                                                                   "1600x1200x24" },
                                        std::map<std::string, std::string> {}, logFile.getFullPathName().toStdString(),
                                        std::vector<int> { fds[1] });
    ::close (fds[1]);

    // The number ends with a newline; an Xvfb that fails closes the pipe instead.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (number.find ('\n') == std::string::npos && millisecondsLeft (deadline) > 0)
    {
        pollfd readable { fds[0], POLLIN, 0 };
        if (::poll (&readable, 1, millisecondsLeft (deadline)) <= 0)
            continue;
        char buffer[16];
        const auto n = ::read (fds[0], buffer, sizeof (buffer));
        if (n <= 0)
            break;
        number.append (buffer, (size_t) n);
    }
    ::close (fds[0]);

    const bool valid = number.size() > 1 && number.back() == '\n'
                       && number.find_first_not_of ("0123456789\n") == std::string::npos;
    return valid ? number : std::string();
}

XServer::~XServer()
{
    if (display != nullptr)
        XCloseDisplay (display);
    server = nullptr;
}

std::vector<WindowInfo> XServer::getTopLevelWindows()
{
    std::vector<WindowInfo> result;
    if (display == nullptr)
        return result;

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &numChildren) == 0)
        return result;

    for (unsigned int i = 0; i < numChildren; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;

        WindowInfo info;
        info.id = children[i];
        info.bounds = { attributes.x, attributes.y, attributes.width, attributes.height };

        XTextProperty text;
        if (XGetWMName (display, children[i], &text) != 0 && text.value != nullptr)
        {
            info.name = reinterpret_cast<const char*> (text.value);
            XFree (text.value);
        }
        result.push_back (info);
    }

    if (children != nullptr)
        XFree (children);
    return result;
}

std::optional<WindowInfo> XServer::findWindow (const std::string& name)
{
    for (auto& w : getTopLevelWindows())
        if (w.name == name)
            return w;
    return std::nullopt;
}

juce::Image XServer::grab (juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::RGB, juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()), true);
    if (display == nullptr)
        return image;

    // X refuses an area that leaves the screen: take the part on it.
    const juce::Rectangle<int> screen { DisplayWidth (display, DefaultScreen (display)),
                                        DisplayHeight (display, DefaultScreen (display)) };
    const auto onScreen = area.getIntersection (screen);
    if (onScreen.isEmpty())
        return image;

    auto* x = XGetImage (display, DefaultRootWindow (display), onScreen.getX(), onScreen.getY(),
                         (unsigned) onScreen.getWidth(), (unsigned) onScreen.getHeight(), AllPlanes, ZPixmap);
    if (x == nullptr)
    {
        noXErrorsAfter ("XGetImage");
        ADD_FAILURE() << "no picture of " << onScreen.toString();
        return image;
    }

    const auto offset = onScreen.getPosition() - area.getPosition();
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int py = 0; py < onScreen.getHeight(); ++py)
        for (int px = 0; px < onScreen.getWidth(); ++px)
        {
            const auto p = XGetPixel (x, px, py);
            pixels.setPixelColour (offset.x + px, offset.y + py,
                                   juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                 (juce::uint8) (p & 0xff)));
        }
    XDestroyImage (x);
    return image;
}

void XServer::click (juce::Point<int> position)
{
    runAndCapture ({ "xdotool", "mousemove", std::to_string (position.x), std::to_string (position.y), "click", "1" },
                   { { "DISPLAY", getDisplayName() } });
}

void XServer::moveWindow (unsigned long window, juce::Point<int> position)
{
    if (display == nullptr)
        return;
    XMoveWindow (display, window, position.x, position.y);
    XSync (display, False);
    noXErrorsAfter ("moving a window");
}

void XServer::sendDeleteWindow (unsigned long window)
{
    if (display == nullptr)
        return;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XSync (display, False);
    noXErrorsAfter ("sending WM_DELETE_WINDOW");
}

//==============================================================================
JackServer::JackServer()
    : name ("torva-test-" + uniqueSuffix())
{
    // JACK keeps at most eight servers on a machine in a registry of its own: while other tests hold every
    // entry, this one waits for a free one. The name is this test's alone: a server started under a running
    // one's name cuts that one's clients off before it gives up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (2);
    while (! start() && getLog().contains ("Too many servers already active") && millisecondsLeft (deadline) > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
}

bool JackServer::start()
{
    server = nullptr;
    logFile.deleteFile();
    // A joining client must answer the server within its timeout, and a starved one (the program starting
    // beside busy tests) misses JACK's default 500 ms: it would start without audio. SIGTERM if the test dies:
    // jackd then leaves the registry itself, where SIGKILL would leave its entry taken.
    server = std::make_unique<Process> (std::vector<std::string> { "jackd", "-n", name, "-r", "-t", "5000", "-d",
                                                                   "dummy", "-r", "48000", "-p", "256" },
                                        std::map<std::string, std::string> { { "JACK_NO_AUDIO_RESERVATION", "1" } },
                                        logFile.getFullPathName().toStdString(), std::vector<int> {}, SIGTERM);
    // A client may be turned away while the server starts on a busy machine: jack_lsp asks again until it is
    // answered.
    const auto listedOrEnded = [this]
    {
        lastPortList = listPorts();
        return ! server->isRunning() || lastPortList.find ("system:playback_1") != std::string::npos;
    };
    ready = waitUntil (listedOrEnded, 30000) && server->isRunning();
    return ready;
}

std::string JackServer::describeFailure()
{
    return (server != nullptr ? server->describeEnd() : std::string ("jackd was not started")) + ", having written:\n"
           + getLog().toStdString() + "\njack_lsp last wrote:\n" + lastPortList;
}

JackServer::~JackServer()
{
    server = nullptr;
}

bool JackServer::isRunning()
{
    return ready && server->isRunning();
}

std::string JackServer::listPorts()
{
    return runAndCapture ({ "jack_lsp" }, clientEnvironment());
}

bool JackServer::connect (const std::string& from, const std::string& to)
{
    // A client that has just started may not accept connections yet: try again until it does.
    return waitUntil (
        [&]
        {
        runAndCapture ({ "jack_connect", from, to }, clientEnvironment());
        return runAndCapture ({ "jack_lsp", "-c", from }, clientEnvironment()).find (to) != std::string::npos;
        },
        20000);
}

juce::AudioBuffer<float> JackServer::record (const std::vector<std::string>& ports, double seconds,
                                             const juce::File& folder)
{
    std::vector<std::string> arguments { "jack_rec", "-d", juce::String (seconds).toStdString(), "-b", "24", "-f" };
    const auto file = folder.getChildFile ("recording.wav");
    arguments.push_back (file.getFullPathName().toStdString());
    arguments.insert (arguments.end(), ports.begin(), ports.end());

    // jack_rec leaves no file, or a bare header, when it could not join the server or reach the ports. The server
    // may turn a client away while it waits on a starved one: that is tried again while the time allows.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (1);
    std::string output;
    do
    {
        file.deleteFile();
        output = runAndCapture (arguments, clientEnvironment(), (int) (seconds * 1000.0) + 30000);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader;
        if (auto stream = file.createInputStream())
            reader.reset (wav.createReaderFor (stream.release(), true));

        if (reader != nullptr && reader->lengthInSamples > 0)
        {
            juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
            return audio;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    } while (output.find ("Cannot open jackrec client") != std::string::npos && millisecondsLeft (deadline) > 0);

    std::string names;
    for (const auto& port : ports)
        names += (names.empty() ? "" : ", ") + port;
    ADD_FAILURE() << "jack_rec left no recording of " << names << ": " << output;
    return {};
}

//==============================================================================
ProgramRun::ProgramRun (XServer& xServer, JackServer& jackServer, const juce::File& homeFolder)
    : x (xServer)
    , jack (jackServer)
    , home (homeFolder)
    , outputFile (home.getChildFile ("program-output.txt"))
{
    juce::MemoryBlock settings;
    if (settingsFileIn (home).loadFileAsData (settings))
        settingsAtStart = settings;
    start();
}

void ProgramRun::start()
{
    auto environment = jack.clientEnvironment();
    environment["HOME"] = home.getFullPathName().toStdString();
    environment["DISPLAY"] = x.getDisplayName();

    process = std::make_unique<Process> (std::vector<std::string> { TORVA_STANDALONE_PROGRAM }, environment,
                                         outputFile.getFullPathName().toStdString());
}

ProgramRun::~ProgramRun()
{
    process = nullptr;
}

bool ProgramRun::waitUntilReady()
{
    for (int attempt = 1;; ++attempt)
    {
        const auto outputBefore = getOutput().length();
        bool ready = false, turnedAway = false;
        waitUntil (
            [&]
            {
            const auto output = getOutput().substring (outputBefore);
            turnedAway = output.contains ("Cannot open") && output.contains (" client");
            ready = mainWindow().has_value() && jack.listPorts().find ("TORVA:out_1") != std::string::npos;
            return ready || turnedAway || ! process->isRunning();
            },
            90000);

        if (ready || ! turnedAway || attempt == 3)
            return ready && process->isRunning();

        std::cout << process->describe() << " could not join the JACK server: started again" << std::endl;
        process = nullptr;
        if (settingsAtStart.has_value())
            settingsFileIn (home).replaceWithData (settingsAtStart->getData(), settingsAtStart->getSize());
        else
            settingsFileIn (home).deleteFile();
        start();
    }
}

std::optional<int> ProgramRun::quitThroughWindow (int timeoutMs)
{
    // Asks like a user would, again every 20 s while the program is still there.
    for (int waited = 0; waited < timeoutMs; waited += 20000)
    {
        if (auto window = mainWindow())
            x.sendDeleteWindow (window->id);
        if (auto exitCode = process->waitForExit (juce::jmin (20000, timeoutMs - waited)))
            return exitCode;
    }
    return std::nullopt;
}

std::string ProgramRun::describeFailure()
{
    // The server's log holds a line per late cycle: only the other lines tell.
    juce::StringArray lines;
    lines.addLines (jack.getLog());
    std::string serverLines;
    for (const auto& line : lines)
        if (! line.startsWith ("JackTimedDriver::Process XRun"))
            serverLines += line.toStdString() + "\n";
    return process->describeEnd() + ", having written:\n" + getOutput().toStdString() + "\njackd wrote:\n"
           + serverLines;
}

juce::String ProgramRun::getOutput() const
{
    return outputFile.loadFileAsString();
}

//==============================================================================
juce::File settingsFileIn (const juce::File& home)
{
    return home.getChildFile (".config/TORVA/TORVA.settings");
}

void sendOsc (const juce::String& address)
{
    juce::OSCSender sender;
    if (sender.connect ("127.0.0.1", 9093))
        sender.send (juce::OSCMessage (juce::OSCAddressPattern (address)));
}

float shareOfAudibleWindows (const juce::AudioBuffer<float>& audio, int channel)
{
    constexpr int window = 480;
    const int numWindows = audio.getNumSamples() / window;
    if (numWindows == 0)
        return 0.0f;

    int audible = 0;
    for (int w = 0; w < numWindows; ++w)
        if (audio.getRMSLevel (channel, w * window, window) > 1.0e-3f)
            ++audible;
    return (float) audible / (float) numWindows;
}

bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (c, i)))
                return false;
    return true;
}
} // namespace torva::program
