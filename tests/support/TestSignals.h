#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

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

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;
    return true;
}
} // namespace TestSignals
