#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

// Drives the built standalone program the way a user runs it: on its own X server (Xvfb), on its own JACK
// server (dummy driver, unique name), with its own HOME. Every wait polls with a generous deadline, so a loaded
// machine is slow but not flaky, and every process started here is stopped when its owner goes.
namespace torva::program
{
// A child process started with its own environment additions; killed on destruction if still running.
class Process
{
public:
    Process (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
             const std::string& outputFile = "/dev/null");
    ~Process();

    bool isRunning();
    // The exit code, or nothing when the process is still running at the deadline.
    std::optional<int> waitForExit (int timeoutMs);
    void terminate();
    int getPid() const { return pid; }

private:
    int pid = -1;
    std::optional<int> exitCode;
};

// Runs a command to its end (bounded) and returns what it wrote to standard output.
std::string runAndCapture (const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, int timeoutMs = 20000);

// Polls a condition every 50 ms until it holds or the deadline passes.
bool waitUntil (const std::function<bool()>& condition, int timeoutMs);

struct WindowInfo
{
    unsigned long id = 0;
    juce::Rectangle<int> bounds;
    std::string name;
};

// A private Xvfb server that never resets, with the window-manager atoms created before any program starts
// (JUCE only honours WM_DELETE_WINDOW when the atoms already exist).
class XServer
{
public:
    XServer();
    ~XServer();

    bool isRunning() const { return display != nullptr; }
    std::string getDisplayName() const { return ":" + std::to_string (displayNumber); }

    // Mapped top-level windows, bottom to top.
    std::vector<WindowInfo> getTopLevelWindows();
    std::optional<WindowInfo> findWindow (const std::string& name);

    juce::Image grab (juce::Rectangle<int> screenArea);
    void click (juce::Point<int> screenPosition);
    void moveWindow (unsigned long window, juce::Point<int> position);
    void sendDeleteWindow (unsigned long window);

private:
    std::unique_ptr<Process> server;
    int displayNumber = -1;
    ::_XDisplay* display = nullptr;
};

// A JACK server on the dummy driver (48 kHz, 256-sample periods) under a name no other test uses.
class JackServer
{
public:
    JackServer();
    ~JackServer();

    bool isRunning();
    const std::string& getName() const { return name; }
    std::map<std::string, std::string> clientEnvironment() const { return { { "JACK_DEFAULT_SERVER", name } }; }
    std::string listPorts();
    bool connect (const std::string& from, const std::string& to);

    // Records the given ports for a while and returns the audio (one channel per port).
    juce::AudioBuffer<float> record (const std::vector<std::string>& ports, double seconds, const juce::File& folder);

private:
    std::string name;
    std::unique_ptr<Process> server;
};

// One run of the built program with a given HOME, on the given servers.
class ProgramRun
{
public:
    ProgramRun (XServer& x, JackServer& jack, const juce::File& home);
    ~ProgramRun();

    // True once the main window is mapped and the program's JACK ports exist.
    bool waitUntilReady();
    std::optional<WindowInfo> mainWindow() { return x.findWindow ("TORVA"); }
    std::optional<int> quitThroughWindow (int timeoutMs = 60000);
    juce::String getOutput() const;

    Process& getProcess() { return *process; }

private:
    XServer& x;
    JackServer& jack;
    juce::File outputFile;
    std::unique_ptr<Process> process;
};

juce::File settingsFileIn (const juce::File& home);
void sendOsc (const juce::String& address);

// Share of 10 ms windows whose RMS exceeds -60 dBFS: the clicks alone, or the clicks with reverb tails between.
float shareOfAudibleWindows (const juce::AudioBuffer<float>& audio, int channel);
bool allFinite (const juce::AudioBuffer<float>& audio);
} // namespace torva::program
