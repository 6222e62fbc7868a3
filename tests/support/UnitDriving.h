#pragma once

#include "TestSignals.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

/** Runs effect units over test signals. */
namespace TestSignals
{
/** Runs a unit over the whole buffer in place, in blocks of at most blockSize samples. */
inline void processInBlocks (juce::dsp::ProcessorBase& unit, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::dsp::AudioBlock<float> whole (buffer);
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, buffer.getNumSamples() - start);
        auto block = whole.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (length));
        unit.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
}

/** Each channel's gain in decibels at one frequency: a prepared unit processes the same sine on
    every channel, in blocks, and the output's amplitude at that frequency, taken once the unit has
    had settleSeconds to settle, is compared with the input's.
*/
inline std::vector<double> gainsInDecibels (juce::dsp::ProcessorBase& unit,
                                            int numChannels,
                                            double frequency,
                                            double sampleRate,
                                            double settleSeconds = 0.25,
                                            double measureSeconds = 0.5,
                                            int blockSize = 512)
{
    const auto settle = juce::roundToInt (settleSeconds * sampleRate);
    const auto input = sine (numChannels, settle + juce::roundToInt (measureSeconds * sampleRate), frequency, sampleRate);
    auto output = input;
    processInBlocks (unit, output, blockSize);

    std::vector<double> gains;
    for (int channel = 0; channel < numChannels; ++channel)
        gains.push_back (20.0 * std::log10 (toneAmplitude (output, channel, frequency, sampleRate, settle) / toneAmplitude (input, channel, frequency, sampleRate, settle)));
    return gains;
}

/** The buffer after the unit has run over it in blocks of at most blockSize samples. */
inline juce::AudioBuffer<float> processed (juce::dsp::ProcessorBase& unit, juce::AudioBuffer<float> buffer, int blockSize)
{
    processInBlocks (unit, buffer, blockSize);
    return buffer;
}

/** Expects two buffers to agree within a tolerance from startSample on, naming the worst sample. */
inline void expectSameFrom (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, int startSample, float tolerance)
{
    const auto difference = largestDifference (actual, expected, startSample);
    EXPECT_LE (difference.amount, tolerance) << "worst at channel " << difference.channel << ", sample " << difference.sample;
}
} // namespace TestSignals
