/*
 * Blends the input with the sum of two modulated delays. Setters only post values; process
 * collects them first, then runs both voices on the same untouched input, each into its own
 * scratch buffer. The sum gathers in the second buffer, is mixed with the dry signal and only then
 * overwrites the block. Prepare must come first, as it sizes those buffers.
 */
#include "OVIXChorus.h"

namespace
{
// In Hz; it keeps the two sweeps out of step, so they line up again only about every 3.3 seconds
// (1 / 0.3).
constexpr float secondVoiceRateOffset = 0.3f;

// JUCE raises any centre delay below 1 ms to 1 ms, so both voices sit at 1 ms.
constexpr float centreDelayMilliseconds = 0.015f;
} // namespace

void OVIXChorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    chorus1.prepare (spec);
    chorus2.prepare (spec);
    // Fully wet voices pass on no dry signal, so the mixer alone sets the dry share.
    chorus1.setMix (1.0f);
    chorus2.setMix (1.0f);
    chorus1.setCentreDelay (centreDelayMilliseconds);
    chorus2.setCentreDelay (centreDelayMilliseconds);

    // Back to amount 0, whatever was set before; the stored amount stays for getAmount.
    amount.discard();
    setVoices (0.0f);

    // A proportion set before this prepare is where the mixer starts, not where it glides to.
    dryWet.collect ([this] (float value)
                    { mixer.setWetMixProportion (value); });
    mixer.prepare (spec);
    mixer.setMixingRule (juce::dsp::DryWetMixingRule::linear);

    const auto numChannels = static_cast<int> (spec.numChannels);
    const auto numSamples = static_cast<int> (spec.maximumBlockSize);
    voice1Output.setSize (numChannels, numSamples);
    voice2Output.setSize (numChannels, numSamples);
}

void OVIXChorus::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    applyNewSettings();

    auto& block = context.getOutputBlock();
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    // The views are cut to this block's shape because the contexts need input and output of equal
    // size; the block must fit the prepared channels and length.
    auto voice1 = juce::dsp::AudioBlock<float> (voice1Output).getSubsetChannelBlock (0, numChannels).getSubBlock (0, numSamples);
    auto voice2 = juce::dsp::AudioBlock<float> (voice2Output).getSubsetChannelBlock (0, numChannels).getSubBlock (0, numSamples);
    const juce::dsp::AudioBlock<const float> input (block);

    chorus1.process (juce::dsp::ProcessContextNonReplacing<float> (input, voice1));
    chorus2.process (juce::dsp::ProcessContextNonReplacing<float> (input, voice2));
    voice2.add (voice1);

    // The input is a view of the block itself, so the dry copy must be taken before the block is
    // overwritten.
    mixer.pushDrySamples (input);
    mixer.mixWetSamples (voice2);
    block.copyFrom (voice2);
}

void OVIXChorus::reset()
{
    chorus1.reset();
    chorus2.reset();
    mixer.reset();
}

void OVIXChorus::setDryWet (float value)
{
    dryWet.post (value);
}

void OVIXChorus::setAmount (float value)
{
    amount.post (value);
}

float OVIXChorus::getDryWet() const
{
    return dryWet.latestValue();
}

float OVIXChorus::getAmount() const
{
    return amount.latestValue();
}

void OVIXChorus::setVoices (float amountToUse)
{
    // Amount 0.5 gives rates of 1.5 and 1.8 Hz, and depth 0.05 for both voices.
    const auto rate = rateRange.convertFrom0to1 (amountToUse);
    const auto depth = depthRange.convertFrom0to1 (amountToUse);

    chorus1.setRate (rate);
    chorus2.setRate (rate + secondVoiceRateOffset);
    chorus1.setDepth (depth);
    chorus2.setDepth (depth);
}

void OVIXChorus::applyNewSettings()
{
    amount.collect ([this] (float value)
                    { setVoices (value); });
    dryWet.collect ([this] (float value)
                    { mixer.setWetMixProportion (value); });
}
