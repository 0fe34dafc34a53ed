// The built VST3 bundle in a real host: Ardour, run headless on its dummy audio backend. Skipped when Ardour
// is not installed (Debian's ardour package).
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "../support/ChildProcessRunner.h"

#include <cmath>

namespace
{
const juce::File ardourLibraries ("/usr/lib/ardour7");
const juce::File vst3Scanner ("/usr/lib/ardour7/ardour-vst3-scanner");
const juce::File luaSession ("/usr/bin/ardour7-lua");
const juce::File sessionExport ("/usr/bin/ardour7-export");

// Makes a session with one track of the given number of inputs, records two seconds of the dummy backend's
// sine generator onto it and inserts TORVA on the track. The recording is measured in samples the session
// ran, and the stop and the take are waited for, so a slow machine only makes it take longer.
const char* const makeSessionScript = R"lua(
local folder = arg[1]
local inputs = tonumber (arg[2])
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (AudioEngine:set_device_name ("Sine Wave") == 0)
assert (create_session (folder, "torva", 48000))
local track = Session:new_audio_track (inputs, 2, nil, 1, "guitar", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record (false)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
while Session:transport_sample () < 2 * 48000 do ARDOUR.LuaAPI.usleep (10000) end
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
while Session:transport_rolling () do ARDOUR.LuaAPI.usleep (10000) end
while track:playlist ():n_regions () == 0 do ARDOUR.LuaAPI.usleep (10000) end
Session:disable_record (false, false)
track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
-- A loaded machine may leave the take in more than one region; the export checks its length and sound.
local plugin = ARDOUR.LuaAPI.new_plugin (Session, "TORVA", ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "TORVA not found")
assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "TORVA not inserted")
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("session ready")
)lua";

// Saves a session with TORVA after a program and changes made after it, opens it again and prints what the
// reopened plug-in holds once every program change it was asked for has run.
const char* const reopenSessionScript = R"lua(
local folder = arg[1]
local index = {}
local function param (proc, label) return ARDOUR.LuaAPI.get_processor_param (proc, index[label], true) end
local function wait_for (condition, what)
  for i = 1, 30000 do
    if condition () then return end
    ARDOUR.LuaAPI.usleep (10000)
  end
  error (what)
end
local function choose_program (proc, name)
  local plugin = proc:to_insert ():plugin (0)
  local preset = plugin:preset_by_label (name)
  assert (preset and preset.valid, "no program " .. name)
  assert (plugin:load_preset (preset), "program " .. name .. " not loaded")
end
-- The plug-in runs a program on its own message thread, in order, once the engine has processed a block after
-- it: once the phaser program has toggled its switch, every program chosen before it has run (or was dropped).
local function let_programs_run (proc)
  local phaser = param (proc, "IsPhaserOn")
  choose_program (proc, "Phaser")
  wait_for (function () return param (proc, "IsPhaserOn") ~= phaser end, "the phaser program never ran")
end

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (AudioEngine:set_device_name ("Silence") == 0)

-- Per case: the program, what shows it ran, the changes made after it, the parameters read back.
local cases = {
  { name = "slot", program = "Slot 1", ran = { Gain_1 = 0.3 }, changes = { Gain_1 = 0.9, IsReverbOn = 0 } },
  { name = "compressor", program = "Compressor", ran = { IsCompOn = 1 }, changes = { IsCompOn = 0 } },
  { name = "tuner", program = "Tuner", ran = { FxVisible = 0 }, changes = { FxVisible = 1 / 3 } }, -- page 1 of 0-3
}
for _, case in ipairs (cases) do
  local session = folder .. "/" .. case.name
  assert (create_session (session, "torva", 48000))
  local track = Session:new_audio_track (2, 2, nil, 1, "guitar", ARDOUR.PresentationInfo.max_order,
                                         ARDOUR.TrackMode.Normal, true):front ()
  local torva = ARDOUR.LuaAPI.new_plugin (Session, "TORVA", ARDOUR.PluginType.VST3, "")
  assert (not torva:isnil (), "TORVA not found")
  assert (track:add_processor_by_index (torva, 0, nil, true) == 0, "TORVA not inserted")
  local plugin = torva:to_insert ():plugin (0)
  for j = 0, plugin:parameter_count () - 1 do
    if plugin:parameter_is_control (j) and plugin:parameter_is_input (j) then index[plugin:parameter_label (j)] = j end
  end

  choose_program (torva, case.program)
  wait_for (function ()
    for label, value in pairs (case.ran) do
      if math.abs (param (torva, label) - value) > 1e-4 then return false end
    end
    return true
  end, case.program .. " never ran")
  for label, value in pairs (case.changes) do ARDOUR.LuaAPI.set_processor_param (torva, index[label], value) end
  Session:save_state ("", false, false, false, false, false)
  close_session ()

  assert (load_session (session, "torva"))
  local reopened = Session:route_by_name ("guitar"):nth_plugin (0)
  assert (not reopened:isnil (), "TORVA not in the reopened session")
  let_programs_run (reopened)
  print (string.format ("reopened %s: Gain_1 %.3f IsReverbOn %d IsCompOn %d FxVisible %.3f", case.name,
                        param (reopened, "Gain_1"), param (reopened, "IsReverbOn"), param (reopened, "IsCompOn"),
                        param (reopened, "FxVisible")))
  close_session ()
end
print ("sessions reopened")
)lua";

// Limits of Ardour's tools, each far above what a run takes on a loaded machine and together (a hang of each
// once, and a second of the last) inside the test's own limit. Ardour's export sometimes deadlocks in its own
// butler thread, with TORVA or without: that run is killed and made once more.
constexpr std::chrono::seconds scanLimit { 60 }, sessionLimit { 120 }, exportLimit { 90 };

// Copies the bundle where Ardour looks for VST3 plug-ins, dated before the scan: Ardour's headless tools
// read the scanner's cache and would rescan (and, headless, skip) a bundle not older than its cache entry.
juce::File installBundleForArdour()
{
    const auto target =
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/TORVA.vst3");
    target.deleteRecursively();
    target.getParentDirectory().createDirectory();
    if (! juce::File (TORVA_VST3_BUNDLE).copyDirectoryTo (target))
        return {};

    const auto past = juce::Time::getCurrentTime() - juce::RelativeTime::days (30);
    for (const auto& entry : target.findChildFiles (juce::File::findFilesAndDirectories, true))
        entry.setLastModificationTime (past);
    target.setLastModificationTime (past);
    return target;
}

struct Render
{
    bool read = false;
    int numChannels = 0;
    juce::int64 numFrames = 0;
    float peak[2] {};
    bool finite = true;
};

Render readRender (const juce::File& file)
{
    Render render;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return render;

    render.read = true;
    render.numChannels = (int) reader->numChannels;
    render.numFrames = reader->lengthInSamples;
    juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&samples, 0, (int) reader->lengthInSamples, 0, true, true);
    for (int c = 0; c < juce::jmin (2, samples.getNumChannels()); ++c)
        for (int i = 0; i < samples.getNumSamples(); ++i)
        {
            const float x = samples.getSample (c, i);
            render.finite = render.finite && std::isfinite (x);
            render.peak[c] = juce::jmax (render.peak[c], std::abs (x));
        }
    return render;
}

// Ardour with the built bundle installed and scanned, and a fresh folder for sessions. Skipped when Ardour is
// not installed.
class ArdourHost : public testing::Test
{
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "a bundle built with the address sanitizer cannot load into an uninstrumented host";
#endif
        if (! vst3Scanner.existsAsFile() || ! luaSession.existsAsFile() || ! sessionExport.existsAsFile())
            GTEST_SKIP() << "Ardour 7 is not installed";

        const auto bundle = installBundleForArdour();
        ASSERT_TRUE (bundle.isDirectory());

        const auto scan = torva::test::runHostTool (
            { vst3Scanner.getFullPathName().toStdString(), "-f", bundle.getFullPathName().toStdString() }, scanLimit,
            {}, { "LD_LIBRARY_PATH=" + ardourLibraries.getFullPathName().toStdString() });
        ASSERT_TRUE (scan.succeeded()) << scan.describe();

        work = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("ardour-sessions");
        work.deleteRecursively();
        ASSERT_TRUE (work.createDirectory().wasOk());
    }

    // Runs a Lua session script with the given arguments; beforeEachRun clears what a run that hung left.
    torva::test::ProcessRun runScript (const char* text, const juce::StringArray& arguments,
                                       const std::function<void()>& beforeEachRun)
    {
        const auto script = work.getChildFile ("script.lua");
        EXPECT_TRUE (script.replaceWithText (text)) << script.getFullPathName();
        std::vector<std::string> command { luaSession.getFullPathName().toStdString(),
                                           script.getFullPathName().toStdString() };
        for (const auto& argument : arguments)
            command.push_back (argument.toStdString());
        return torva::test::runHostTool (command, sessionLimit, beforeEachRun);
    }

    juce::File work;
};
} // namespace

// A guitar track is usually mono: TORVA must sound on a one-input track as on a two-input one.
TEST_F (ArdourHost, MonoAndStereoTracksRenderSoundThroughTorva)
{
    for (const int inputs : { 1, 2 })
    {
        SCOPED_TRACE (juce::String (inputs) + "-input track");
        const auto session = work.getChildFile ("track" + juce::String (inputs));
        const auto made = runScript (makeSessionScript, { session.getFullPathName(), juce::String (inputs) },
                                     [&] { session.deleteRecursively(); });
        ASSERT_TRUE (made.succeeded() && made.output.find ("session ready") != std::string::npos) << made.describe();

        const auto rendered = work.getChildFile ("render" + juce::String (inputs) + ".wav");
        const auto exported = torva::test::runHostTool ({ sessionExport.getFullPathName().toStdString(), "-b", "float",
                                                          "-o", rendered.getFullPathName().toStdString(),
                                                          session.getFullPathName().toStdString(), "torva" },
                                                        exportLimit, [&] { rendered.deleteFile(); });
        ASSERT_TRUE (exported.succeeded()) << exported.describe();

        const auto render = readRender (rendered);
        ASSERT_TRUE (render.read) << rendered.getFullPathName();
        EXPECT_EQ (render.numChannels, 2);
        EXPECT_GT (render.numFrames, 48000); // the two recorded seconds
        EXPECT_TRUE (render.finite);
        EXPECT_GT (render.peak[0], 1.0e-3f);
        EXPECT_GT (render.peak[1], 1.0e-3f);
    }
}

// Ardour reopens a session by selecting the program it last chose and then restoring the saved state: the
// values saved after the program must come back, a toggle program must not flip the restored switch and the
// tuner program must not leave the tuner page showing.
TEST_F (ArdourHost, ReopenedSessionKeepsTheValuesSavedAfterAProgram)
{
    const auto sessions = work.getChildFile ("reopened");
    const auto emptySessions = [&]
    {
        sessions.deleteRecursively();
        sessions.createDirectory();
    };
    const auto reopened = runScript (reopenSessionScript, { sessions.getFullPathName() }, emptySessions);
    ASSERT_TRUE (reopened.succeeded() && reopened.output.find ("sessions reopened") != std::string::npos)
        << reopened.describe();

    const auto lineOf = [&] (const char* start)
    {
        for (const auto& line : juce::StringArray::fromLines (juce::String (reopened.output)))
            if (line.startsWith (start))
                return line;
        return juce::String();
    };
    // Slot 1 sets Gain_1 0.3 and the reverb on; the session saved Gain_1 0.9 and the reverb off. The
    // compressor program switched the compressor on and the tuner program showed the tuner; both sessions
    // were saved after going back.
    EXPECT_TRUE (lineOf ("reopened slot:").contains ("Gain_1 0.900 IsReverbOn 0")) << reopened.describe();
    EXPECT_TRUE (lineOf ("reopened compressor:").contains ("IsCompOn 0")) << reopened.describe();
    EXPECT_TRUE (lineOf ("reopened tuner:").endsWith ("FxVisible 0.333")) << reopened.describe();
}
