/*
 * Runs plain stand-alone versions of five effects in place on a block, each through the same two
 * calls. prepare sets up the JUCE objects from the spec and the constants in Settings, and must
 * come before the first process. process then overwrites the context's block, which may be shorter
 * than the spec's maximum but not longer, because scratch space is sized from that maximum.
 * Filters, delay lines and reverb tails carry over from block to block, so one object belongs to
 * one continuous stream.
 */
#pragma once

#include "Settings.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

/** For each effect unit, the bare JUCE processors it is built from, set up with the benchmark
    settings and driven as the unit drives them, with nothing of the unit's own: no setting
    hand-off, no scratch allocation, no checks. No implementation of a unit can be faster than its
    floor, so the ratio of the two is the unit's overhead.
*/
namespace JuceFloors
{
using Context = juce::dsp::ProcessContextReplacing<float>;

class Equalizer
{
public:
    // The shelf makers take linear gain, so the decibel settings are converted first: 6 dB becomes
    // about 2.0 and -9 dB about 0.35.
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        using Coefficients = juce::dsp::IIR::Coefficients<float>;
        // prepare builds one filter per channel, each holding a pointer to the duplicator's shared
        // state. The coefficients are therefore copied into that object below; putting a different
        // object into state after prepare would leave the filters on the old one.
        lowShelf.prepare (spec);
        highShelf.prepare (spec);
        *lowShelf.state = *Coefficients::makeLowShelf (spec.sampleRate, 200.0f, 0.7f, juce::Decibels::decibelsToGain (Settings::lowBandGain));
        *highShelf.state = *Coefficients::makeHighShelf (spec.sampleRate, 5000.0f, 0.7f, juce::Decibels::decibelsToGain (Settings::highBandGain));
    }

    void process (const Context& context)
    {
        lowShelf.process (context);
        highShelf.process (context);
    }

private:
    using Band = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;
    Band lowShelf;
    Band highShelf;
};

class Distortion
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        inputGain.prepare (spec);
        outputGain.prepare (spec);
        // 0 dB is a factor of 1, so the two gain stages leave the level alone and count only for
        // their running cost.
        inputGain.setGainDecibels (0.0f);
        outputGain.setGainDecibels (0.0f);
    }

    void process (const Context& context)
    {
        inputGain.process (context);

        // Compile-time constants let the compiler build the shares into the loop, with no member
        // to read for each sample.
        constexpr auto drive = Settings::drive;
        constexpr auto mix = Settings::distortionMix;
        constexpr auto dryShare = 1.0f - mix;

        auto& block = context.getOutputBlock();
        for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
        {
            auto* samples = block.getChannelPointer (channel);
            // With drive 8 and mix 0.5, a sample of 0.25 becomes 0.25 * 0.5 + tanh (2) * 0.5,
            // about 0.61.
            for (size_t i = 0; i < block.getNumSamples(); ++i)
                samples[i] = samples[i] * dryShare + std::tanh (samples[i] * drive) * mix;
        }

        outputGain.process (context);
    }

private:
    juce::dsp::Gain<float> inputGain;
    juce::dsp::Gain<float> outputGain;
};

class Chorus
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        for (auto* voice : { &voice1, &voice2 })
        {
            voice->prepare (spec);
            // Fully wet voices keep the dry signal out of their sum; the mixer adds it once, at
            // the end.
            voice->setMix (1.0f);
            voice->setCentreDelay (0.015f);
            voice->setDepth (0.1f * Settings::chorusAmount);
        }
        // At amount 0.5 the voices sweep at 1.5 Hz and 1.8 Hz, so their relative phase drifts and
        // repeats about every 3.3 seconds.
        voice1.setRate (3.0f * Settings::chorusAmount);
        voice2.setRate (3.0f * Settings::chorusAmount + 0.3f);

        mixer.prepare (spec);
        mixer.setMixingRule (juce::dsp::DryWetMixingRule::linear);
        mixer.setWetMixProportion (Settings::chorusDryWet);

        // Sized here for the longest block, so that process only takes views of these buffers and
        // need not resize them.
        voice1Output.setSize (static_cast<int> (spec.numChannels), static_cast<int> (spec.maximumBlockSize));
        voice2Output.setSize (static_cast<int> (spec.numChannels), static_cast<int> (spec.maximumBlockSize));
    }

    void process (const Context& context)
    {
        auto& block = context.getOutputBlock();
        // The views are cut to the current block's length because a non-replacing context needs
        // input and output of equal size.
        auto voice1Block = juce::dsp::AudioBlock<float> (voice1Output).getSubBlock (0, block.getNumSamples());
        auto voice2Block = juce::dsp::AudioBlock<float> (voice2Output).getSubBlock (0, block.getNumSamples());
        // This is a view of the block, not a copy. The block must stay unchanged until both voices
        // and the mixer have read it, which is why the result is copied back last.
        const juce::dsp::AudioBlock<const float> input (block);

        voice1.process (juce::dsp::ProcessContextNonReplacing<float> (input, voice1Block));
        voice2.process (juce::dsp::ProcessContextNonReplacing<float> (input, voice2Block));
        // voice2Block now holds the unscaled sum of both voices and serves as the wet signal from
        // here on.
        voice2Block.add (voice1Block);

        mixer.pushDrySamples (input);
        mixer.mixWetSamples (voice2Block);
        block.copyFrom (voice2Block);
    }

private:
    juce::dsp::Chorus<float> voice1;
    juce::dsp::Chorus<float> voice2;
    juce::dsp::DryWetMixer<float> mixer;
    juce::AudioBuffer<float> voice1Output;
    juce::AudioBuffer<float> voice2Output;
};

class Delay
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        // The longest delay is one second. At 48000 Hz and amount 0.5 the delay is 24000 samples.
        // The maximum is set before the delay because setDelay limits its argument to it.
        const auto maximumDelay = static_cast<int> (spec.sampleRate);
        delayLine.prepare (spec);
        delayLine.setMaximumDelayInSamples (maximumDelay);
        delayLine.setDelay (Settings::delayAmount * static_cast<float> (maximumDelay));

        mixer.prepare (spec);
        mixer.setMixingRule (juce::dsp::DryWetMixingRule::linear);
        mixer.setWetMixProportion (Settings::delayDryWet);
    }

    void process (const Context& context)
    {
        auto& block = context.getOutputBlock();
        // The dry signal has to be stored before the loop, which overwrites the block with delayed
        // samples.
        mixer.pushDrySamples (block);

        for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
        {
            auto* samples = block.getChannelPointer (channel);
            const auto channelIndex = static_cast<int> (channel);
            for (size_t i = 0; i < block.getNumSamples(); ++i)
            {
                // One push for each pop keeps the write and read positions of a channel in step.
                // Only input is pushed, so there is a single echo and no feedback.
                delayLine.pushSample (channelIndex, samples[i]);
                samples[i] = delayLine.popSample (channelIndex);
            }
        }

        mixer.mixWetSamples (block);
    }

private:
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> delayLine;
    juce::dsp::DryWetMixer<float> mixer;
};

class Reverb
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        juce::Reverb::Parameters parameters;
        parameters.roomSize = Settings::roomSize;
        parameters.damping = 0.5f;
        // The reverb blends dry and wet itself, so this class needs no mixer: a setting of 0.5
        // gives 0.5 to each level.
        parameters.wetLevel = Settings::reverbDryWet;
        parameters.dryLevel = 1.0f - Settings::reverbDryWet;
        parameters.width = Settings::roomSize / 2.0f;
        parameters.freezeMode = 0.0f;
        reverb.setParameters (parameters);
        reverb.setSampleRate (spec.sampleRate);
    }

    void process (const Context& context)
    {
        auto& block = context.getOutputBlock();
        const auto numSamples = static_cast<int> (block.getNumSamples());
        // The channel count comes from the block, not from the spec. Channels after the second
        // would pass through unchanged.
        if (block.getNumChannels() >= 2)
            reverb.processStereo (block.getChannelPointer (0), block.getChannelPointer (1), numSamples);
        else
            reverb.processMono (block.getChannelPointer (0), numSamples);
    }

private:
    juce::Reverb reverb;
};
} // namespace JuceFloors
