#pragma once

#include <vector>

namespace torva::soundcheck
{
// Integrated loudness as ITU-R BS.1770 defines it for stereo at 48 kHz: K-weighting, 400 ms blocks with 75 %
// overlap, the absolute gate at -70 LUFS and the relative gate 10 LU below the ungated level. A dual-mono
// signal reads 3 dB above its mono mix, as a loudness meter on the track shows it.
double integratedLoudness (const std::vector<float>& left, const std::vector<float>& right);

// The largest sample magnitude of both channels, in dBFS.
double samplePeakDb (const std::vector<float>& left, const std::vector<float>& right);

// Total harmonic distortion of a steady tone at f0 in [from, to): the power of harmonics 2 to 10 against the
// fundamental's, each read through a Hann window over a few bins either side (modulation effects smear them).
double totalHarmonicDistortion (const std::vector<float>& samples, int from, int to, double f0, double sampleRate);
} // namespace torva::soundcheck
