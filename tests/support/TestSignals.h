#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

/** Known signals and measurements shared by the tests of the effect units. */
namespace TestSignals
{
inline juce::AudioBuffer<float> silence (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();
    return buffer;
}

/** A unit impulse of the given height at one position on every channel. */
inline juce::AudioBuffer<float> impulse (int numChannels, int numSamples, int position = 0, float height = 1.0f)
{
    auto buffer = silence (numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
        buffer.setSample (channel, position, height);
    return buffer;
}

/** The same sine on every channel. */
inline juce::AudioBuffer<float> sine (int numChannels, int numSamples, double frequency, double sampleRate, float amplitude = 1.0f)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto value = amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
        for (int channel = 0; channel < numChannels; ++channel)
            buffer.setSample (channel, i, value);
    }
    return buffer;
}

/** Uniform white noise in -amplitude..amplitude, different on each channel, repeatable by seed. */
inline juce::AudioBuffer<float> noise (int numChannels, int numSamples, float amplitude = 0.5f, juce::int64 seed = 1234)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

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

/** The RMS level of one channel over the samples from start to the end. */
inline double rms (const juce::AudioBuffer<float>& buffer, int channel, int start = 0)
{
    double sum = 0.0;
    for (int i = start; i < buffer.getNumSamples(); ++i)
        sum += static_cast<double> (buffer.getSample (channel, i)) * buffer.getSample (channel, i);
    return std::sqrt (sum / (buffer.getNumSamples() - start));
}

/** The largest absolute difference between two buffers' samples, over every channel. */
inline float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    jassert (a.getNumChannels() == b.getNumChannels() && a.getNumSamples() == b.getNumSamples());
    float largest = 0.0f;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    return largest;
}

/** The amplitude of the component of one frequency (above 0 Hz and below half the sample rate) in
    one channel, from the sample start on. It is the least-squares fit of a cosine and a sine of that
    frequency, so a steady tone of that frequency is measured exactly over a window of any length,
    not only over whole periods.
*/
inline double toneAmplitude (const juce::AudioBuffer<float>& buffer, int channel, double frequency, double sampleRate, int start = 0)
{
    double cc = 0.0, cs = 0.0, ss = 0.0, yc = 0.0, ys = 0.0;
    for (int i = start; i < buffer.getNumSamples(); ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * frequency * i / sampleRate;
        const auto c = std::cos (phase);
        const auto s = std::sin (phase);
        const auto y = static_cast<double> (buffer.getSample (channel, i));
        cc += c * c;
        cs += c * s;
        ss += s * s;
        yc += y * c;
        ys += y * s;
    }

    const auto determinant = cc * ss - cs * cs;
    const auto a = (yc * ss - ys * cs) / determinant;
    const auto b = (ys * cc - yc * cs) / determinant;
    return std::sqrt (a * a + b * b);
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

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;
    return true;
}
} // namespace TestSignals
