// The arithmetic behind the panels, without drawing: tuner notes and cents, typed tempi, meter bars, and the
// screenshot file written safely.
#include <gtest/gtest.h>

#include "../support/TestHelpers.h"
#include "editor/bars/MeterScale.h"
#include "editor/bars/Screenshot.h"
#include "editor/cards/TempoEntry.h"
#include "editor/screens/TunerReading.h"

#include <cmath>
#include <limits>

TEST (TunerReadingMaths, NotesCentsAndTheirTexts)
{
    struct Case
    {
        double frequency, reference;
        const char* note;
        bool sharp;
        double cents;
        const char* text;
        bool inTune;
    };
    // Each row gives a frequency, the reference pitch and the reading expected from them. For 445
    // Hz against 440 Hz the cents are 1200 × log2(445/440) ≈ 19.56, shown to one place as "+19.6".
    // The expected cents are what the listed frequencies give, so 466.16 Hz is A# at −0.014, not
    // exactly zero.
    const Case cases[] = {
        { 440.0, 440.0, "A", false, 0.0, "+0.0", true },
        { 445.0, 440.0, "A", false, 19.56, "+19.6", false },
        { 466.16, 440.0, "A", true, -0.014, "-0.0", true }, // A# a hair flat still shows a minus sign
        { 261.63, 440.0, "C", false, 0.029, "+0.0", true }, // n = -9, folded to 3
        { 82.41, 440.0, "E", false, 0.065, "+0.1", true },  // low E string, several octaves down
        { 1318.51, 440.0, "E", false, -0.002, "-0.0", true },
        { 432.0, 432.0, "A", false, 0.0, "+0.0", true }, // the reference follows tunerPitch
        { 440.0, 445.0, "A", false, -19.56, "-19.6", false },
        { 110.0 * std::pow (2.0, 3.0 / 1200.0), 440.0, "A", false, 3.0, "+3.0", true }, // 3 cents: in tune
        { 110.0 * std::pow (2.0, -3.0 / 1200.0), 440.0, "A", false, -3.0, "-3.0", true },
        { 110.0 * std::pow (2.0, 3.04 / 1200.0), 440.0, "A", false, 3.04, "+3.0", false }, // outside, shown 3.0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.frequency, 4) + " Hz against " + juce::String (c.reference));
        const auto reading = readTuner (c.frequency, c.reference);
        ASSERT_TRUE (reading.hasPitch);
        EXPECT_EQ (reading.noteName, c.note);
        EXPECT_EQ (reading.isSharp, c.sharp);
        // The tolerance is a fraction of a cent, well below the 0.1 steps of the text, so both the
        // number and its rounding are checked.
        EXPECT_NEAR (reading.cents, c.cents, 0.005);
        EXPECT_EQ (reading.centsText, c.text);
        // The last three rows put the in-tune line at 3 cents: exactly ±3.0 is in tune and 3.04 is
        // not, though both show "3.0", so the verdict goes by the unrounded cents rather than by
        // the text.
        EXPECT_EQ (reading.isInTune(), c.inTune);
    }
}

TEST (TunerReadingMaths, NearestSemitoneRoundsHalvesToEven)
{
    // Ties go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4, while 2.4999, just short of
    // the half, rounds as usual.
    EXPECT_EQ (roundHalfToEven (2.5), 2.0);
    EXPECT_EQ (roundHalfToEven (3.5), 4.0);
    EXPECT_EQ (roundHalfToEven (-0.5), -0.0);
    EXPECT_EQ (roundHalfToEven (-1.5), -2.0);
    EXPECT_EQ (roundHalfToEven (2.4999), 2.0);

    // Just either side of a quarter tone the nearer note wins, sharp or not.
    const auto belowQuarter = readTuner (440.0 * std::pow (2.0, 0.49 / 12.0), 440.0);
    EXPECT_EQ (belowQuarter.noteName, "A");
    EXPECT_FALSE (belowQuarter.isSharp);
    EXPECT_NEAR (belowQuarter.cents, 49.0, 1e-6);
    const auto aboveQuarter = readTuner (440.0 * std::pow (2.0, 0.51 / 12.0), 440.0);
    EXPECT_TRUE (aboveQuarter.isSharp);
    EXPECT_NEAR (aboveQuarter.cents, -49.0, 1e-6);
}

TEST (TunerReadingMaths, NoPitchForSilenceLowFrequenciesAndNonNumbers)
{
    // No pitch is read below 20 Hz, for zero or negative frequencies, or for values that are not
    // finite.
    const double nothing[] = { 0.0,
                               1.0,
                               19.99,
                               -440.0,
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity() };
    for (const double f : nothing)
    {
        SCOPED_TRACE (f);
        const auto reading = readTuner (f, 440.0);
        EXPECT_FALSE (reading.hasPitch);
        EXPECT_TRUE (reading.noteName.isEmpty());
        EXPECT_TRUE (reading.centsText.isEmpty());
        EXPECT_FALSE (reading.isInTune());
    }
    // 20 Hz itself still reads, so that bound is inclusive. A zero or NaN reference gives no
    // pitch, and so does a pair whose ratio, max / 1e-300, lies beyond the range of double.
    EXPECT_TRUE (readTuner (20.0, 440.0).hasPitch);
    EXPECT_FALSE (readTuner (440.0, 0.0).hasPitch);
    EXPECT_FALSE (readTuner (440.0, std::numeric_limits<double>::quiet_NaN()).hasPitch);
    EXPECT_FALSE (readTuner (std::numeric_limits<double>::max(), 1e-300).hasPitch);
}

TEST (TunerReadingMaths, CentsTextKeepsTheSignOfTinyDeviations)
{
    // Negative zero prints with a plus. A value that rounds to 0.0 from below, such as −0.04,
    // keeps its minus, and −49.96 rounds up in size to "-50.0".
    EXPECT_EQ (formatCents (0.0), "+0.0");
    EXPECT_EQ (formatCents (-0.0), "+0.0");
    EXPECT_EQ (formatCents (-0.04), "-0.0");
    EXPECT_EQ (formatCents (0.04), "+0.0");
    EXPECT_EQ (formatCents (19.56), "+19.6");
    EXPECT_EQ (formatCents (-49.96), "-50.0");
}

TEST (TypedTempo, AcceptsFortyToOneEightyAndRefusesEverythingElse)
{
    struct Case
    {
        const char* typed;
        int expected; // 0: refused
    };
    // Whitespace around the number, trailing text, a plus sign and leading zeros are accepted.
    // Fractions are cut toward zero, so 104.9 gives 104. The bounds 40 and 180 pass, while 39 and
    // 181 fail. A minus sign, text before the digits, a lone sign and overlong digit runs are
    // refused.
    const Case cases[] = {
        { "120", 120 },       { "40", 40 },        { "180", 180 }, { "  95", 95 },  { "95bpm", 95 },
        { "+100", 100 },      { "104.9", 104 },    { "39", 0 },    { "181", 0 },    { "30", 0 },
        { "-120", 0 },        { "abc", 0 },        { "", 0 },      { "   ", 0 },    { "bpm 120", 0 },
        { "99999999999", 0 }, { "4294967416", 0 }, { "-", 0 },     { "0120", 120 }, { "\t150\n", 150 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("typed \"") + c.typed + "\"");
        const auto bpm = TempoEntry::parse (c.typed);
        // 0 can mark a refusal because it lies outside 40 to 180, so no accepted tempo collides
        // with it.
        if (c.expected == 0)
            EXPECT_FALSE (bpm.has_value());
        else
        {
            ASSERT_TRUE (bpm.has_value());
            EXPECT_EQ (*bpm, c.expected);
        }
    }
}

TEST (MeterScaleMaths, BarWidthsAndRampFollowTheLevel)
{
    struct Case
    {
        float level;
        float decibels;
        int width;
        int alpha;
        bool fullScale;
    };
    // On a 200-pixel meter the bar spans the last 40 dB linearly, with width = 200 × (dB + 40) /
    // 40. So −25 dB gives 75, −10 gives 150 and −6 gives 170. The expected alphas fit 255 × 1.2 ×
    // that fraction, capped at 255: −25 dB gives 0.375 × 1.2 × 255 ≈ 115.
    const Case cases[] = {
        { 0.0f, -40.0f, 0, 0, false }, // silence: -100 dB clamped to -40
        { std::pow (10.0f, -25.0f / 20.0f), -25.0f, 75, 115, false },
        { std::pow (10.0f, -10.0f / 20.0f), -10.0f, 150, 230, false }, // at -10 dB still 90 % green
        { std::pow (10.0f, -6.0f / 20.0f), -6.0f, 170, 255, false },
        { 1.0f, 0.0f, 200, 255, true },
        { 4.0f, 0.0f, 200, 255, true }, // above full scale is clamped and clips
        { std::numeric_limits<float>::quiet_NaN(), -40.0f, 0, 0, false },
        { -1.0f, -40.0f, 0, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        // NaN and negative levels read as silence at −40 dB. Levels of 1 and above clamp to 0 dB
        // and set atFullScale.
        const auto scale = MeterScale::forLevel (c.level, 200);
        EXPECT_NEAR (scale.decibels, c.decibels, 1e-4);
        EXPECT_NEAR (scale.barWidth, c.width, 1);
        EXPECT_NEAR ((int) scale.greenAlpha, c.alpha, 1);
        EXPECT_EQ (scale.atFullScale, c.fullScale);
    }
}

TEST (ScreenshotFile, WrittenWholeIntoAnExistingFolderOnly)
{
    torva::test::TemporaryFolder temporary;
    juce::Image picture (juce::Image::ARGB, 40, 30, true);
    picture.setPixelAt (20, 15, juce::Colours::red);

    // The last argument becomes the number in the file name, as the expected name shows.
    const auto written = Screenshot::save (picture, temporary.folder, 1765555200123);
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_EQ (written.getFileName(), "TORVA_screenshot_1765555200123.png");
    // This count leaves hidden files out, and the next counts dot-named files alone. Together they
    // show the folder holds just the picture.
    EXPECT_EQ (temporary.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                           | juce::File::ignoreHiddenFiles,
                                                       "*"),
               1);
    EXPECT_EQ (temporary.folder.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0); // no temporary left

    const auto loaded = juce::ImageFileFormat::loadFrom (written);
    ASSERT_TRUE (loaded.isValid());
    EXPECT_EQ (loaded.getWidth(), 40);
    // The picture was created cleared, so its corner is transparent. Alpha 0 there after reloading
    // shows transparency survives the PNG round trip.
    EXPECT_EQ (loaded.getPixelAt (20, 15), juce::Colours::red);
    EXPECT_EQ (loaded.getPixelAt (0, 0).getAlpha(), 0);

    // No folder: nothing written, and no folder made on the way.
    const auto missing = temporary.folder.getChildFile ("Desktop");
    // With the folder missing, save returns an empty File rather than creating the folder.
    EXPECT_EQ (Screenshot::save (picture, missing, 1), juce::File());
    EXPECT_FALSE (missing.exists());
    // This count includes hidden entries, so the failed save left nothing behind either.
    EXPECT_EQ (temporary.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}
