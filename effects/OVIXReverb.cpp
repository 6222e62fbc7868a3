/*
 * Runs audio through JUCE's reverb in place. The setters only post to mailboxes; prepare and
 * process collect from them through applyNewSettings, so after construction reverbParameters is
 * touched only by the thread that prepares and processes.
 */
#include "OVIXReverb.h"

namespace
{
// JUCE's reverb turns a room size above about 1.07 into comb feedback of 1 or more, which grows
// without bound, and scales its output by the levels as they come; outside 0..1 neither control
// means anything, so both are held to it.
float withinControlRange (float value)
{
    return juce::jlimit (0.0f, 1.0f, value);
}
} // namespace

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
    // Settings go in before setSampleRate, which restarts the reverb's smoothing at its current
    // targets; in the other order the first block would glide from the old settings.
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
    // The dry level follows the held wet level, so the two sum to 1: 0.3 gives wet 0.3 and dry
    // 0.7.
    const auto newDryWet = dryWet.collect ([this] (float value)
                                           {
                                               reverbParameters.wetLevel = withinControlRange (value);
                                               reverbParameters.dryLevel = 1.0f - reverbParameters.wetLevel; });

    const auto newRoomSize = roomSize.collect ([this] (float value)
                                               {
                                                   reverbParameters.roomSize = withinControlRange (value);
                                                   reverbParameters.width = reverbParameters.roomSize / 2.0f; });

    // Both mailboxes are emptied before this test; collecting inside the condition would let a new
    // dry/wet value short-circuit past the room size.
    if (newDryWet || newRoomSize)
        reverb.setParameters (reverbParameters);
}
