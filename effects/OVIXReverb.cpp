/*
 * Runs JUCE's reverb in place on the first one or two channels. Setters post to two mailboxes;
 * prepare and process collect them into one parameter set and pass it to the reverb only when
 * something was posted.
 */
#include "OVIXReverb.h"

// The levels and room size match the mailboxes' initial zeros, which are not collected because
// nothing was posted.
OVIXReverb::OVIXReverb()
{
    reverbParameters.dryLevel = 1.0f;
    reverbParameters.wetLevel = 0.0f;
    reverbParameters.roomSize = 0.0f;
    reverbParameters.damping = 0.5f;
    reverbParameters.width = 0.0f;
    reverb.setParameters (reverbParameters);
}

void OVIXReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    // Comes before setSampleRate, which ends the reverb's glides at their targets, so settings
    // made earlier hold in full from the first block.
    applyNewSettings();
    reverb.setSampleRate (spec.sampleRate);
}

void OVIXReverb::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    applyNewSettings();

    auto& block = context.getOutputBlock();
    const auto numSamples = static_cast<int> (block.getNumSamples());

    if (block.getNumChannels() >= 2)
        reverb.processStereo (block.getChannelPointer (0), block.getChannelPointer (1), numSamples);
    else if (block.getNumChannels() == 1)
        reverb.processMono (block.getChannelPointer (0), numSamples);
}

void OVIXReverb::reset()
{
    reverb.reset();
}

void OVIXReverb::setDryWet (float value)
{
    dryWet.post (value);
}

void OVIXReverb::setRoomSize (float value)
{
    roomSize.post (value);
}

float OVIXReverb::getDryWet() const
{
    return dryWet.latestValue();
}

float OVIXReverb::getRoomSize() const
{
    return roomSize.latestValue();
}

void OVIXReverb::applyNewSettings()
{
    const auto newDryWet = dryWet.collect ([this] (float value)
                                           {
                                               reverbParameters.wetLevel = value;
                                               reverbParameters.dryLevel = 1.0f - value; });

    const auto newRoomSize = roomSize.collect ([this] (float value)
                                               {
                                                   // Room size 0.8 gives width 0.4.
                                                   reverbParameters.roomSize = value;
                                                   reverbParameters.width = value / 2.0f; });

    // Both collects have already run; calling them inside this condition would let || skip the
    // second whenever the first had news.
    if (newDryWet || newRoomSize)
        reverb.setParameters (reverbParameters);
}
