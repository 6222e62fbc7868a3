/*
 * Setters only post values, while the audio side reads drive and mix once at the top of each
 * block, so every sample and channel in that block is shaped with the same pair, in place.
 */
#include "OVIXDistortion.h"

#include <cmath>

void OVIXDistortion::prepare (const juce::dsp::ProcessSpec& spec)
{
    inputGain.prepare (spec);
    outputGain.prepare (spec);
    // A JUCE gain stage starts at a factor of 0, so without these two calls the output would be
    // silent.
    inputGain.setGainDecibels (0.0f);
    outputGain.setGainDecibels (0.0f);
}

void OVIXDistortion::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    const auto blockDrive = drive.latestValue();
    const auto blockMix = juce::jlimit (0.0f, 1.0f, mix.latestValue());
    const auto dryShare = 1.0f - blockMix;

    inputGain.process (context);

    auto& block = context.getOutputBlock();
    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
    {
        auto* samples = block.getChannelPointer (channel);

        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            const auto x = samples[i];
            const auto shaped = std::tanh (x * blockDrive);
            // With x 0.5, drive 8 and mix 0.5, tanh (4) is about 0.9993 and the result about 0.75.
            samples[i] = x * dryShare + shaped * blockMix;
        }
    }

    outputGain.process (context);
}

void OVIXDistortion::reset()
{
    inputGain.reset();
    outputGain.reset();
}

void OVIXDistortion::setDrive (float newDrive)
{
    drive.post (newDrive);
}

void OVIXDistortion::setMix (float newMix)
{
    // Clamped where it is used, so that an infinity is refused like any other non-finite value
    // instead of being clamped to an end.
    mix.post (newMix);
}
