// The cabinet convolution's FFT: JUCE's juce::dsp::FFT must run on the statically linked FFTW (its portable
// fallback does every real transform as a full complex one in scalar code), and give correct transforms.
#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#if JUCE_DSP_USE_STATIC_FFTW
#include <fftw3.h>
#endif

#include <cmath>
#include <string>
#include <vector>

namespace
{
#if JUCE_DSP_USE_STATIC_FFTW
std::string fftwWisdom()
{
    char* text = fftwf_export_wisdom_to_string();
    std::string copy (text != nullptr ? text : "");
    fftwf_free (text);
    return copy;
}
#endif
} // namespace

// FFTW records every plan it makes in its wisdom: a JUCE FFT created on an empty wisdom leaves plans behind
// only when JUCE chose FFTW as its engine.
TEST (FftBackend, JuceFftIsPlannedByFftw)
{
#if JUCE_DSP_USE_STATIC_FFTW
    fftwf_forget_wisdom();
    const auto before = fftwWisdom();
    juce::dsp::FFT fft (9);
    const auto after = fftwWisdom();
    EXPECT_EQ (before.find ("codelet"), std::string::npos);
    EXPECT_NE (after.find ("codelet"), std::string::npos) << after;
#else
    GTEST_SKIP() << "built without FFTW (TORVA_USE_FFTW=OFF)";
#endif
}

// A cosine on bin k of an n-point real transform lands on bins k and n-k with height n/2 each; the inverse
// gives the cosine back. Several sizes, including the cabinet's, on aligned arrays (as JUCE's always are) and
// on an array one float off, which the FFTW build transforms through a plan of its own.
TEST (FftBackend, RealTransformsAreCorrect)
{
    for (const int order : { 3, 6, 10, 12, 14 })
    {
        for (const int offset : { 0, 1 })
        {
            SCOPED_TRACE (testing::Message() << "order " << order << ", offset " << offset);
            const int n = 1 << order;
            const int bin = n / 8 + 1;
            juce::dsp::FFT fft (order);
            std::vector<float> storage ((size_t) (2 * n + offset), 0.0f);
            float* data = storage.data() + offset;
            for (int i = 0; i < n; ++i)
                data[i] = (float) std::cos (2.0 * juce::MathConstants<double>::pi * bin * i / n);
            const std::vector<float> input (data, data + n);

            fft.performRealOnlyForwardTransform (data);
            for (int k = 0; k <= n / 2; ++k)
            {
                const float magnitude = std::hypot (data[2 * k], data[2 * k + 1]);
                EXPECT_NEAR (magnitude, k == bin ? 0.5f * (float) n : 0.0f, 1.0e-3f * (float) n) << "bin " << k;
            }

            fft.performRealOnlyInverseTransform (data);
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR (data[i], input[(size_t) i], 1.0e-4f) << "sample " << i;
        }
    }
}
