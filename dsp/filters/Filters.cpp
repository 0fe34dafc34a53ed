/*
 * Designs the coefficients of the biquad, first-order and state-variable filters and runs the
 * biquad and first-order sections over blocks. Each updateCoefficients() reads the design fields
 * and writes only coefficients, so the states carry across a redesign. Block loops copy the states
 * into locals, run the recursion, and flush the states back once at the end. processChannelPair
 * finds the present channels and hands them to runPair. runPair rebuilds each biquad in a
 * two-sample state-space form, runs it in double, and returns the states through keepState.
 */
#include "dsp/filters/BiquadFilter.h"
#include "dsp/filters/FirstOrderFilter.h"
#include "dsp/filters/StateVariableFilter.h"
#include "dsp/common/PresentChannels.h"

#include <cmath>

void BiquadFilter::updateCoefficients() noexcept
{
    const float w0 = frequency * twoPiOverFs;
    const float s = std::sin (w0);
    const float c = std::cos (w0);
    // alpha = sin(w0) / (2 q); for example, q = 0.707 at w0 = 0.1 gives alpha ≈ 0.0706.
    const float alpha = s * 0.5f / q;

    float n0, n1, n2, d0, d1, d2;

    switch (type)
    {
        case highPass:
            n0 = (1.0f + c) * 0.5f;
            n1 = -(1.0f + c);
            n2 = n0;
            d0 = 1.0f + alpha;
            d1 = -2.0f * c;
            d2 = 1.0f - alpha;
            break;

        case lowPass:
            n0 = (1.0f - c) * 0.5f;
            n1 = 1.0f - c;
            n2 = n0;
            d0 = 1.0f + alpha;
            d1 = -2.0f * c;
            d2 = 1.0f - alpha;
            break;

        case lowShelf:
        case highShelf:
        {
            // sqrtA is 10^(gainDb/80), so A is 10^(gainDb/40): +6 dB gives sqrtA ≈ 1.189 and A ≈
            // 1.413.
            const float sqrtA = std::pow (10.0f, gainDb * 0.0125f);
            const float A = sqrtA * sqrtA;
            const float beta = 2.0f * sqrtA * alpha;

            if (type == lowShelf)
            {
                n0 = A * ((A + 1.0f) - (A - 1.0f) * c + beta);
                n1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * c);
                n2 = A * ((A + 1.0f) - (A - 1.0f) * c - beta);
                d0 = (A + 1.0f) + (A - 1.0f) * c + beta;
                d1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * c);
                d2 = (A + 1.0f) + (A - 1.0f) * c - beta;
            }
            else
            {
                n0 = A * ((A + 1.0f) + (A - 1.0f) * c + beta);
                n1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * c);
                n2 = A * ((A + 1.0f) + (A - 1.0f) * c - beta);
                d0 = (A + 1.0f) - (A - 1.0f) * c + beta;
                d1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * c);
                d2 = (A + 1.0f) - (A - 1.0f) * c - beta;
            }
            break;
        }

        case peak:
        {
            // This is the same A as the shelves, without the square root. At gainDb = 0, A is 1,
            // the numerator equals the denominator, and the section passes the signal unchanged.
            const float A = std::pow (10.0f, gainDb * 0.025f);
            n0 = 1.0f + alpha * A;
            n1 = -2.0f * c;
            n2 = 1.0f - alpha * A;
            d0 = 1.0f + alpha / A;
            d1 = -2.0f * c;
            d2 = 1.0f - alpha / A;
            break;
        }

        default:
            return; // unknown type: keep the previous design
    }

    // Dividing by d0 makes the leading denominator term 1, which is the form step() uses: y = b0 x
    // + s1, with a1 and a2 subtracted in the state update.
    b0 = n0 / d0;
    b1 = n1 / d0;
    b2 = n2 / d0;
    a1 = d1 / d0;
    a2 = d2 / d0;
}

void BiquadFilter::keepState (float s1, float s2) noexcept
{
    z1 = flushTiny (s1);
    z2 = flushTiny (s2);
    // The sum is non-finite whenever either state is, so one test covers both.
    if (! std::isfinite (z1 + z2))
        clearState();
}

void BiquadFilter::process (float* samples, int numSamples) noexcept
{
    // Tiny values may persist inside a block, because the states are flushed only between blocks.
    float s1 = z1, s2 = z2;
    for (int i = 0; i < numSamples; ++i)
        samples[i] = step (samples[i], s1, s2);
    z1 = flushTiny (s1);
    z2 = flushTiny (s2);
}

namespace
{
// A section stepped in its state-space form, two samples per step: the state after two samples comes from the
// state before them in one matrix product, so the recursion takes half the dependent steps per sample that
// transposed direct form II takes. In double within the block (the state is rounded to float between blocks):
// the same latency per step as float, and closer to exact than the one-sample form in float.
struct TwoSampleSection
{
    explicit TwoSampleSection (const BiquadFilter& f) noexcept
        : gain (f.b0), back1 (f.a1), back2 (f.a2)
    {
        // Substituting y = b0 x + s1 takes y out of the state update, leaving the input weights
        // in1 = b1 - a1 b0 and in2 = b2 - a2 b0.
        in1 = f.b1 - back1 * gain;
        in2 = f.b2 - back2 * gain;
        // Two one-sample updates expand to s1'' = (a1^2 - a2) s1 - a1 s2 + (in2 - a1 in1) x0 + in1
        // x1 and s2'' = a1 a2 s1 - a2 s2 - a2 in1 x0 + in2 x1; these products are that expansion's
        // fixed weights.
        pair11 = back1 * back1 - back2;
        pair21 = back1 * back2;
        earlier1 = in2 - back1 * in1;
        earlier2 = -back2 * in1;
    }

    // One sample: y = b0 x + s1, then the state moves on.
    float step (float input, double& s1, double& s2) const noexcept
    {
        const double x = input;
        const double y = gain * x + s1;
        const double next1 = in1 * x - back1 * s1 + s2;
        s2 = in2 * x - back2 * s1;
        s1 = next1;
        return (float) y;
    }

    // Two samples in place; the state moves on by both.
    void stepTwo (float& first, float& second, double& s1, double& s2) const noexcept
    {
        const double x0 = first, x1 = second;
        // middle1 is the state after the first sample and feeds only the second output. The next
        // states are computed from the earlier ones directly, so they do not wait on middle1.
        const double middle1 = in1 * x0 - back1 * s1 + s2;
        const double next1 = pair11 * s1 + (earlier1 * x0 + in1 * x1 - back1 * s2);
        const double next2 = -back2 * s2 + (pair21 * s1 + earlier2 * x0 + in2 * x1);
        first = (float) (gain * x0 + s1);
        second = (float) (gain * x1 + middle1);
        s1 = next1;
        s2 = next2;
    }

    double gain, back1, back2, in1 = 0.0, in2 = 0.0, pair11 = 0.0, pair21 = 0.0, earlier1 = 0.0, earlier2 = 0.0;
};

template <int NumChannels>
void runPair (std::array<BiquadFilter, 2>& filters, const PresentChannels& present, int numSamples) noexcept
{
    float* samples[(size_t) NumChannels];
    // With one channel, both entries are built from the same filter and only the first is used.
    // With two channels, each channel gets its own filter's section.
    const TwoSampleSection sections[] = { TwoSampleSection (filters[(size_t) present.index[0]]),
                                          TwoSampleSection (filters[(size_t) present.index[NumChannels - 1]]) };
    double s1[(size_t) NumChannels], s2[(size_t) NumChannels];
    for (int c = 0; c < NumChannels; ++c)
    {
        samples[c] = present.samples[c];
        s1[c] = filters[(size_t) present.index[c]].z1;
        s2[c] = filters[(size_t) present.index[c]].z2;
    }

    int i = 0;
    // Samples run in pairs first, and an odd count leaves one sample for the single step: 5
    // samples run as pairs 0-1 and 2-3, then sample 4 alone.
    for (; i + 1 < numSamples; i += 2)
        for (int c = 0; c < NumChannels; ++c)
            sections[c].stepTwo (samples[c][i], samples[c][i + 1], s1[c], s2[c]);
    if (i < numSamples)
        for (int c = 0; c < NumChannels; ++c)
            samples[c][i] = sections[c].step (samples[c][i], s1[c], s2[c]);

    // The double states are rounded to float here, and keepState clears any that went infinite or
    // not-a-number before the next block.
    for (int c = 0; c < NumChannels; ++c)
        filters[(size_t) present.index[c]].keepState ((float) s1[c], (float) s2[c]);
}
} // namespace

void processChannelPair (std::array<BiquadFilter, 2>& filters, float* const* channels, int numSamples,
                         int numChannels) noexcept
{
    // Zero or negative counts leave the states untouched.
    if (numSamples <= 0)
        return;

    const PresentChannels present (channels, numChannels);
    // Any count other than 1 or 2 runs nothing.
    if (present.count == 2)
        runPair<2> (filters, present, numSamples);
    else if (present.count == 1)
        runPair<1> (filters, present, numSamples);
}

void FirstOrderFilter::updateCoefficients() noexcept
{
    // K is the unwarped angular frequency per sample, so the bilinear corner lies below frequency
    // as it nears Nyquist. d = 1/(K + 2) is shared by every coefficient.
    const float K = frequency * twoPiOverFs;
    const float d = 1.0f / (K + 2.0f);
    // G = 10^(gainDb/20) is the shelf's linear gain: +6 dB gives about 1.995.
    const float G = std::pow (10.0f, gainDb * 0.05f);

    switch (type)
    {
        // The DC gain is (b0 + b1)/(1 + a1) = 2K/2K = 1.
        case lowPass:
            b0 = K * d;
            b1 = K * d;
            break;
        // At DC the gain is 2GK/2K = G, and at Nyquist it is (b0 - b1)/(1 - a1) = 1; highShelf
        // swaps these two.
        case lowShelf:
            b0 = (G * K + 2.0f) * d;
            b1 = (G * K - 2.0f) * d;
            break;
        case highShelf:
            b0 = (K + 2.0f * G) * d;
            b1 = (K - 2.0f * G) * d;
            break;
        default:
            return; // unknown type: keep the previous design
    }
    // This denominator term is shared by all three types and is skipped, like the rest, for an
    // unknown type.
    a1 = (K - 2.0f) * d;
}

void FirstOrderFilter::process (float* samples, int numSamples) noexcept
{
    float s1 = z1;
    for (int i = 0; i < numSamples; ++i)
        samples[i] = step (samples[i], s1);
    z1 = flushTiny (s1);
}

void StateVariableFilter::updateCoefficients() noexcept
{
    // For example, f = 1000 Hz at a sampleRate of 48000 gives g ≈ 0.131.
    g = (float) (2.0 * std::sin (3.141592653589793 * (double) frequency / (double) sampleRate));
    damping = 2.0f / q;

    // One step maps (low, band) to A (low, band) + u x + w, with A = [1, g; -g, 1 - g^2 - g damping],
    // u = (0, g) and w = (c, -g c) for the anti-denormal constant c. Four steps compose in double precision.
    const double gd = g, dd = damping, c = 1.0e-25f;
    const double a[2][2] = { { 1.0, gd }, { -gd, 1.0 - gd * gd - gd * dd } };
    double m[2][2] = { { 1.0, 0.0 }, { 0.0, 1.0 } }, u[2] = { 0.0, 0.0 }, w[2] = { 0.0, 0.0 };
    // Each pass left-multiplies by A and adds the one-step terms. After four passes, m = A^4, u =
    // (A^3 + A^2 + A + 1)(0, g), and w sums the constant the same way.
    for (int stepIndex = 0; stepIndex < 4; ++stepIndex)
    {
        const double m00 = a[0][0] * m[0][0] + a[0][1] * m[1][0], m01 = a[0][0] * m[0][1] + a[0][1] * m[1][1];
        const double m10 = a[1][0] * m[0][0] + a[1][1] * m[1][0], m11 = a[1][0] * m[0][1] + a[1][1] * m[1][1];
        const double u0 = a[0][0] * u[0] + a[0][1] * u[1], u1 = a[1][0] * u[0] + a[1][1] * u[1] + gd;
        const double w0 = a[0][0] * w[0] + a[0][1] * w[1] + c, w1 = a[1][0] * w[0] + a[1][1] * w[1] - gd * c;
        m[0][0] = m00;
        m[0][1] = m01;
        m[1][0] = m10;
        m[1][1] = m11;
        u[0] = u0;
        u[1] = u1;
        w[0] = w0;
        w[1] = w1;
    }
    // The layout is row by row, each row followed by its input and constant terms, and values are
    // rounded to float only after the product is complete.
    fourStep = { (float) m[0][0], (float) m[0][1], (float) u[0], (float) w[0],
                 (float) m[1][0], (float) m[1][1], (float) u[1], (float) w[1] };
}
