// The built VST3 bundle in a real host: Ardour, run headless on its dummy audio backend. Skipped when Ardour
// is not installed (Debian's ardour package).
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
const juce::File ardourLibraries ("/usr/lib/ardour7");
const juce::File vst3Scanner ("/usr/lib/ardour7/ardour-vst3-scanner");
const juce::File luaSession ("/usr/bin/ardour7-lua");
const juce::File sessionExport ("/usr/bin/ardour7-export");

// Makes a session with one track of the given number of inputs, records two seconds of the dummy backend's
// sine generator onto it and inserts TORVA on the track.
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
ARDOUR.LuaAPI.usleep (2000000)
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (500000)
Session:disable_record (false, false)
track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
assert (track:playlist ():n_regions () == 1, "nothing recorded")
local plugin = ARDOUR.LuaAPI.new_plugin (Session, "TORVA", ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "TORVA not found")
assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "TORVA not inserted")
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("session ready")
)lua";

struct RunResult
{
    bool finished = false;
    int exitCode = -1;
    juce::String output;
};

RunResult run (const juce::StringArray& command, int timeoutMs)
{
    RunResult result;
    juce::ChildProcess process;
    if (! process.start (command))
        return result;

    result.output = process.readAllProcessOutput();
    result.finished = process.waitForProcessToFinish (timeoutMs);
    if (! result.finished)
        process.kill();
    else
        result.exitCode = (int) process.getExitCode();
    return result;
}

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
} // namespace

// A guitar track is usually mono: TORVA must sound on a one-input track as on a two-input one.
TEST (ArdourHost, MonoAndStereoTracksRenderSoundThroughTorva)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a bundle built with the address sanitizer cannot load into an uninstrumented host";
#endif
    if (! vst3Scanner.existsAsFile() || ! luaSession.existsAsFile() || ! sessionExport.existsAsFile())
        GTEST_SKIP() << "Ardour 7 is not installed";

    const auto bundle = installBundleForArdour();
    ASSERT_TRUE (bundle.isDirectory());

    const auto scan = run ({ "env", "LD_LIBRARY_PATH=" + ardourLibraries.getFullPathName(),
                             vst3Scanner.getFullPathName(), "-f", bundle.getFullPathName() },
                           120000);
    ASSERT_TRUE (scan.finished && scan.exitCode == 0) << scan.output;

    const auto work = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("ardour-sessions");
    work.deleteRecursively();
    ASSERT_TRUE (work.createDirectory().wasOk());
    const auto script = work.getChildFile ("make_session.lua");
    ASSERT_TRUE (script.replaceWithText (makeSessionScript));

    for (const int inputs : { 1, 2 })
    {
        SCOPED_TRACE (juce::String (inputs) + "-input track");
        const auto session = work.getChildFile ("track" + juce::String (inputs));
        const auto made = run ({ luaSession.getFullPathName(), script.getFullPathName(), session.getFullPathName(),
                                 juce::String (inputs) },
                               180000);
        ASSERT_TRUE (made.finished && made.exitCode == 0 && made.output.contains ("session ready")) << made.output;

        const auto rendered = work.getChildFile ("render" + juce::String (inputs) + ".wav");
        const auto exported = run ({ sessionExport.getFullPathName(), "-b", "float", "-o", rendered.getFullPathName(),
                                     session.getFullPathName(), "torva" },
                                   180000);
        ASSERT_TRUE (exported.finished && exported.exitCode == 0) << exported.output;

        const auto render = readRender (rendered);
        ASSERT_TRUE (render.read) << rendered.getFullPathName();
        EXPECT_EQ (render.numChannels, 2);
        EXPECT_GT (render.numFrames, 48000); // the two recorded seconds
        EXPECT_TRUE (render.finite);
        EXPECT_GT (render.peak[0], 1.0e-3f);
        EXPECT_GT (render.peak[1], 1.0e-3f);
    }
}
