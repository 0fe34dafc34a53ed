#include "ProgramHarness.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_osc/juce_osc.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace torva::program
{
namespace
{
XErrorHandler previousXErrorHandler = nullptr;

// The program opens and closes windows (menus, tooltips) while the tests look at the screen: a window listed a
// moment ago may be gone when it is asked about. Xlib's default handler would end the test process on that error;
// the call that met it just fails. Any other error goes to the previous handler.
int ignoreVanishedWindows (Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable)
        return 0;
    return previousXErrorHandler != nullptr ? previousXErrorHandler (display, error) : 0;
}

std::vector<std::string> environmentWith (const std::map<std::string, std::string>& additions)
{
    std::vector<std::string> result;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        const auto key = entry.substr (0, entry.find ('='));
        if (additions.count (key) == 0)
            result.push_back (entry);
    }
    for (const auto& [key, value] : additions)
        result.push_back (key + "=" + value);
    return result;
}

int spawn (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
           int stdoutFd)
{
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    const auto env = environmentWith (environment);
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back (const_cast<char*> (e.c_str()));
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, stdoutFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, stdoutFd, STDERR_FILENO);

    pid_t pid = -1;
    if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy (&actions);
    return pid;
}

std::atomic<int> uniqueCounter { 0 };

std::string uniqueSuffix()
{
    return std::to_string (::getpid()) + "-" + std::to_string (++uniqueCounter);
}
} // namespace

//==============================================================================
Process::Process (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                  const std::string& outputFile)
{
    const int fd = ::open (outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    pid = spawn (arguments, environment, fd);
    ::close (fd);
}

Process::~Process()
{
    terminate();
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
        int status = 0;
        const auto result = ::waitpid (pid, &status, WNOHANG);
        if (result == pid)
        {
            exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            return exitCode;
        }
        if (result < 0 || std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

void Process::terminate()
{
    if (pid <= 0 || exitCode.has_value())
        return;

    ::kill (pid, SIGTERM);
    if (! waitForExit (5000).has_value())
    {
        ::kill (pid, SIGKILL);
        waitForExit (5000);
    }
}

std::string runAndCapture (const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, int timeoutMs)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("torva-capture", ".txt", false);
    {
        Process p (arguments, environment, file.getFullPathName().toStdString());
        if (! p.waitForExit (timeoutMs).has_value())
            p.terminate();
    }
    const auto text = file.loadFileAsString().toStdString();
    file.deleteFile();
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
    // Xvfb picks a free display number itself and writes it to the pipe.
    int fds[2];
    if (::pipe (fds) != 0)
        return;

    server = std::make_unique<Process> (std::vector<std::string> { "Xvfb", "-displayfd", std::to_string (fds[1]),
                                                                   "-noreset", "-nolisten", "tcp", "-screen", "0",
                                                                   "1600x1200x24" },
                                        std::map<std::string, std::string> {}, "/dev/null");
    ::close (fds[1]);

    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    ::fcntl (fds[0], F_SETFL, O_NONBLOCK);
    while (std::chrono::steady_clock::now() < deadline && number.find ('\n') == std::string::npos)
    {
        char buffer[16];
        const auto n = ::read (fds[0], buffer, sizeof (buffer));
        if (n > 0)
            number.append (buffer, (size_t) n);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    ::close (fds[0]);

    if (number.empty())
        return;

    displayNumber = std::stoi (number);
    display = XOpenDisplay (getDisplayName().c_str());
    if (display == nullptr)
        return;
    if (previousXErrorHandler == nullptr)
        previousXErrorHandler = XSetErrorHandler (ignoreVanishedWindows);

    // Created while this connection stays open: the server keeps them for every later client.
    XInternAtom (display, "WM_PROTOCOLS", False);
    XInternAtom (display, "WM_DELETE_WINDOW", False);
    XSync (display, False);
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

    auto* x = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned) area.getWidth(),
                         (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (x == nullptr)
        return image;

    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int py = 0; py < area.getHeight(); ++py)
        for (int px = 0; px < area.getWidth(); ++px)
        {
            const auto p = XGetPixel (x, px, py);
            pixels.setPixelColour (px, py,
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
    XMoveWindow (display, window, position.x, position.y);
    XSync (display, False);
}

void XServer::sendDeleteWindow (unsigned long window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XSync (display, False);
}

//==============================================================================
JackServer::JackServer()
    : name ("torva-test-" + uniqueSuffix())
{
    server = std::make_unique<Process> (std::vector<std::string> { "jackd", "-n", name, "-r", "-d", "dummy", "-r",
                                                                   "48000", "-p", "256" },
                                        std::map<std::string, std::string> { { "JACK_NO_AUDIO_RESERVATION", "1" } });
    waitUntil ([this] { return listPorts().find ("system:playback_1") != std::string::npos; }, 30000);
}

JackServer::~JackServer()
{
    server = nullptr;
}

bool JackServer::isRunning()
{
    return server->isRunning() && listPorts().find ("system:playback_1") != std::string::npos;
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
    const auto file = folder.getNonexistentChildFile ("recording", ".wav", false);
    std::vector<std::string> arguments {
        "jack_rec", "-f", file.getFullPathName().toStdString(), "-d", juce::String (seconds).toStdString(), "-b", "24"
    };
    arguments.insert (arguments.end(), ports.begin(), ports.end());
    runAndCapture (arguments, clientEnvironment(), (int) (seconds * 1000.0) + 30000);

    juce::AudioBuffer<float> audio;
    juce::WavAudioFormat wav;
    if (auto reader = std::unique_ptr<juce::AudioFormatReader> (
            wav.createReaderFor (file.createInputStream().release(), true)))
    {
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    }
    return audio;
}

//==============================================================================
ProgramRun::ProgramRun (XServer& xServer, JackServer& jackServer, const juce::File& home)
    : x (xServer)
    , jack (jackServer)
    , outputFile (home.getChildFile ("program-output.txt"))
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
    return waitUntil (
               [this]
               {
        return ! process->isRunning()
               || (mainWindow().has_value() && jack.listPorts().find ("TORVA:out_1") != std::string::npos);
               },
               90000)
        && process->isRunning();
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
