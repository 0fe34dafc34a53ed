#pragma once

// The channels of a block a stereo stage works on: the first two, leaving out any that are null. Fused loops
// run over these, one sample of every channel at a time, with the channel count a template argument:
//     PresentChannels present (channels, numChannels);
//     if (present.count == 2) run<2> (present, ...); else if (present.count == 1) run<1> (present, ...);
struct PresentChannels
{
    PresentChannels (float* const* channels, int numChannels) noexcept
    {
        for (int c = 0; channels != nullptr && c < numChannels && c < 2; ++c)
            if (channels[c] != nullptr)
            {
                samples[count] = channels[c];
                index[count] = c;
                ++count;
            }
    }

    float* samples[2] {};
    int index[2] {};
    int count = 0;
};
