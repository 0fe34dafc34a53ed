#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include "../support/TestHelpers.h"

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

// Drives the built standalone program the way a user runs it: on its own X server (Xvfb), on its own JACK
// server (dummy driver, unique name), with its own HOME. Every wait polls with a generous deadline, so a loaded
// machine is slow but not flaky, and every process started here ends with its owner, or with the test process
// if that dies first.
namespace torva::program
{
using torva::test::TemporaryFolder;

// A child process of the test, started with fork and exec. Before exec the child asks the kernel for a signal
// (SIGKILL unless told otherwise) when the thread that started it ends: a crashed test takes its children along.
// It leads a process group of its own, and whatever it started and left running is ended with the group once
// it ends or is ended here. Tests start processes from the main thread only: the parent-death signal follows
// the starting thread, not the process.
class Process
{
public:
    // Standard output and error go to the file (appended), or to the given descriptor. `passedFds` stay open
    // in the child under their numbers; every other descriptor of the test is closed on exec.
    Process (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
             const std::string& outputFile = "/dev/null", const std::vector<int>& passedFds = {},
             int parentDeathSignal = SIGKILL);
    Process (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
             int outputFd);
    ~Process();

    bool hasStarted() const { return pid > 0; }
    bool isRunning();
    // The exit code (128 + the signal for a killed process), or nothing while it still runs at the deadline.
    std::optional<int> waitForExit (int timeoutMs);
    // Ends the process group by its id: SIGTERM, then SIGKILL if that has not ended it within a generous grace.
    // Needing SIGKILL is a test failure that names the process.
    void terminate();
    int getPid() const { return pid; }
    // The program's name and id, as failures name it ("jackd (pid 1234)"), and how it ended, if it has.
    std::string describe() const;
    std::string describeEnd();

private:
    void start (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                int outputFd, const std::vector<int>& passedFds, int parentDeathSignal);
    void endGroup (int signal);

    std::string name;
    int pid = -1;
    std::optional<int> exitCode;
    int waitStatus = 0;
};

// Runs a command to its end and returns what it wrote to standard output and error. At the limit the command is
// ended by its id and the test fails, naming it.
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
// (JUCE only honours WM_DELETE_WINDOW when the atoms already exist). Used from the test's main thread only.
class XServer
{
public:
    XServer();
    ~XServer();

    bool isRunning() const { return display != nullptr; }
    // What Xvfb wrote, for failures.
    juce::String getLog() const { return logFile.loadFileAsString(); }
    std::string getDisplayName() const { return ":" + std::to_string (displayNumber); }

    // Mapped top-level windows, bottom to top.
    std::vector<WindowInfo> getTopLevelWindows();
    std::optional<WindowInfo> findWindow (const std::string& name);

    // The screen's pixels in the area, clipped to the screen (black where the area leaves it).
    juce::Image grab (juce::Rectangle<int> screenArea);
    void click (juce::Point<int> screenPosition);
    void moveWindow (unsigned long window, juce::Point<int> position);
    void sendDeleteWindow (unsigned long window);

private:
    std::string startServer();

    TemporaryFolder logFolder { "torva-xvfb" };
    juce::File logFile = logFolder.folder.getChildFile ("xvfb.txt");
    std::unique_ptr<Process> server;
    int displayNumber = -1;
    ::_XDisplay* display = nullptr;
};

// A JACK server on the dummy driver (48 kHz, 256-sample periods) under a name no other running test uses.
class JackServer
{
public:
    JackServer();
    ~JackServer();

    // True once the server has listed its ports, while it runs.
    bool isRunning();
    const std::string& getName() const { return name; }
    // What jackd wrote and how it ended, for failures.
    std::string describeFailure();
    juce::String getLog() const { return logFile.loadFileAsString(); }
    // Clients find this server by its name and never start one of their own when it is gone.
    std::map<std::string, std::string> clientEnvironment() const
    {
        return { { "JACK_DEFAULT_SERVER", name }, { "JACK_NO_START_SERVER", "1" } };
    }
    std::string listPorts();
    bool connect (const std::string& from, const std::string& to);

    // Records the given ports for a while and returns the audio (one channel per port).
    juce::AudioBuffer<float> record (const std::vector<std::string>& ports, double seconds, const juce::File& folder);

private:
    bool start();

    std::string name, lastPortList;
    bool ready = false;
    TemporaryFolder logFolder { "torva-jackd" };
    juce::File logFile = logFolder.folder.getChildFile ("jackd.txt");
    std::unique_ptr<Process> server;
};

// One run of the built program with a given HOME, on the given servers.
class ProgramRun
{
public:
    ProgramRun (XServer& x, JackServer& jack, const juce::File& home);
    ~ProgramRun();

    // True once the main window is mapped and the program's JACK ports exist. A program the JACK server turned
    // away (a busy server may) runs without audio: it is ended before it stores anything and started again with
    // the settings it started with, at most twice.
    bool waitUntilReady();
    // The main window as listed now: nothing while it is not mapped (or the program has gone).
    std::optional<WindowInfo> mainWindow() { return x.findWindow ("TORVA"); }
    std::optional<int> quitThroughWindow (int timeoutMs = 60000);
    juce::String getOutput() const;
    // How the program ended, if it has, what it wrote, and what the JACK server wrote meanwhile.
    std::string describeFailure();

    Process& getProcess() { return *process; }

private:
    void start();

    XServer& x;
    JackServer& jack;
    juce::File home, outputFile;
    std::optional<juce::MemoryBlock> settingsAtStart;
    std::unique_ptr<Process> process;
};

juce::File settingsFileIn (const juce::File& home);
void sendOsc (const juce::String& address);

// Share of 10 ms windows whose RMS exceeds -60 dBFS: about a quarter for the metronome's clicks alone, all of
// them with reverb tails between the clicks. It counts only what the program played: jack_rec runs after the
// program in JACK's graph, so a cycle a starved program misses is left out of the recording, not recorded as
// silence.
float shareOfAudibleWindows (const juce::AudioBuffer<float>& audio, int channel);
bool allFinite (const juce::AudioBuffer<float>& audio);
} // namespace torva::program
