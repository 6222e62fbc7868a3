#include "OVIXDelay.h"

#include "DebugOutput.h"

#include <cstdio>

namespace
{
constexpr double maxDelaySeconds = 1.0;

void writeDelayLine (float delay)
{
    char line[64];
    std::snprintf (line, sizeof (line), "%f\n", static_cast<double> (delay));
    writeDebugOutput (line);
}

// Built where it is used, from the published maximum, so that no range object is ever shared
// between a setter's thread and prepare.
float delayFor (float amount, int maximumDelay)
{
    return juce::NormalisableRange<float> (0.0f, static_cast<float> (maximumDelay)).convertFrom0to1 (amount);
}
} // namespace

void OVIXDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto maximumDelay = static_cast<int> (spec.sampleRate * maxDelaySeconds);

    delayLine.prepare (spec);
    delayLine.setMaximumDelayInSamples (maximumDelay);

    // A proportion set before this prepare is where the mixer starts, not where it glides to.
    dryWet.collect ([this] (float value)
                    { mixer.setWetMixProportion (value); });
    mixer.prepare (spec);
    mixer.setMixingRule (juce::dsp::DryWetMixingRule::linear);

    // Published before the amount is read: a setAmount running at the same moment either sees
    // this maximum or has already stored the amount read below, so no amount is lost.
    const auto firstPrepare = maxDelayInSamples.exchange (maximumDelay) == notPrepared;

    // Only the first prepare maps the amount; later ones keep the delay's length in samples.
    if (firstPrepare)
        delayInSamples.post (delayFor (amount.latestValue(), maximumDelay));

    delayInSamples.collect ([this] (float delay)
                            { delayLine.setDelay (delay); });
}

void OVIXDelay::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    dryWet.collect ([this] (float value)
                    { mixer.setWetMixProportion (value); });
    delayInSamples.collect ([this] (float delay)
                            { delayLine.setDelay (delay); });

    // Handing the line its own delay makes it clamp a delay left longer than its present maximum
    // by a prepare at a lower sample rate. The delay only changes between blocks, so once per
    // block does what once per sample would, without redoing the clamp for every sample.
    delayLine.setDelay (delayLine.getDelay());

    const auto& input = context.getInputBlock();
    auto& output = context.getOutputBlock();

    mixer.pushDrySamples (input);

    for (size_t channel = 0; channel < output.getNumChannels(); ++channel)
    {
        const auto* in = input.getChannelPointer (channel);
        auto* out = output.getChannelPointer (channel);
        const auto channelIndex = static_cast<int> (channel);

        for (size_t i = 0; i < output.getNumSamples(); ++i)
        {
            delayLine.pushSample (channelIndex, in[i]);
            out[i] = delayLine.popSample (channelIndex);
        }
    }

    mixer.mixWetSamples (output);
}

void OVIXDelay::reset()
{
    delayLine.reset();
    mixer.reset();
}

void OVIXDelay::setDryWet (float value)
{
    dryWet.post (value);
}

void OVIXDelay::setAmount (float value)
{
    if (! amount.post (value))
        return;

    const auto maximumDelay = maxDelayInSamples.load();
    if (maximumDelay == notPrepared)
        return;

    const auto delay = delayFor (value, maximumDelay);
    delayInSamples.post (delay);
    writeDelayLine (delay);
}

float OVIXDelay::getDryWet() const
{
    return dryWet.latestValue();
}

float OVIXDelay::getAmount() const
{
    return amount.latestValue();
}
