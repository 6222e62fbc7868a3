#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <vector>

/** Known signals and measurements on plain buffers, shared by the tests. */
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

/** The same value sequence on every channel. */
inline juce::AudioBuffer<float> generate (int numChannels, int numSamples, const std::function<float (int)>& valueAt)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int i = 0; i < numSamples; ++i)
        for (int channel = 0; channel < numChannels; ++channel)
            buffer.setSample (channel, i, valueAt (i));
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

/** A straight line rising by step per sample from start, the same on every channel. A delay of
    d samples, whole or fractional (with linear interpolation), turns it into the same line
    lowered by step * d, so the delay can be read back from the output sample by sample.
*/
inline juce::AudioBuffer<float> ramp (int numChannels, int numSamples, float step = 1.0f, float start = 0.0f)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, start + step * static_cast<float> (i));
    return buffer;
}

/** The input delayed by a whole or fractional number of samples and scaled by gain, each channel
    on its own: a fractional delay interpolates linearly between the two nearest input samples,
    and input from before the buffer's start counts as silence.
*/
inline juce::AudioBuffer<float> delayed (const juce::AudioBuffer<float>& input, double delayInSamples, float gain = 1.0f)
{
    const auto whole = static_cast<int> (std::floor (delayInSamples));
    const auto fraction = delayInSamples - whole;
    auto sampleAt = [&input] (int channel, int index)
    { return index >= 0 && index < input.getNumSamples() ? static_cast<double> (input.getSample (channel, index)) : 0.0; };

    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
    for (int channel = 0; channel < input.getNumChannels(); ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto value = (1.0 - fraction) * sampleAt (channel, i - whole) + fraction * sampleAt (channel, i - whole - 1);
            output.setSample (channel, i, gain * static_cast<float> (value));
        }
    return output;
}

/** gainA * a + gainB * b, sample by sample; both buffers have the same shape. */
inline juce::AudioBuffer<float> weightedSum (const juce::AudioBuffer<float>& a, float gainA, const juce::AudioBuffer<float>& b, float gainB)
{
    jassert (a.getNumChannels() == b.getNumChannels() && a.getNumSamples() == b.getNumSamples());
    juce::AudioBuffer<float> sum (a.getNumChannels(), a.getNumSamples());
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            sum.setSample (channel, i, gainA * a.getSample (channel, i) + gainB * b.getSample (channel, i));
    return sum;
}

/** The RMS level of one channel over the samples from start to the end. */
inline double rms (const juce::AudioBuffer<float>& buffer, int channel, int start = 0)
{
    double sum = 0.0;
    for (int i = start; i < buffer.getNumSamples(); ++i)
        sum += static_cast<double> (buffer.getSample (channel, i)) * buffer.getSample (channel, i);
    return std::sqrt (sum / (buffer.getNumSamples() - start));
}

/** The sum of squares of one channel over [start, end). */
inline double energy (const juce::AudioBuffer<float>& buffer, int channel, int start, int end)
{
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += static_cast<double> (buffer.getSample (channel, i)) * buffer.getSample (channel, i);
    return sum;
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

/** Where two buffers of the same shape differ most, looking only at samples from startSample on. */
struct Difference
{
    float amount = 0.0f;
    int channel = 0;
    int sample = 0;
};

inline Difference largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int startSample = 0)
{
    jassert (a.getNumChannels() == b.getNumChannels() && a.getNumSamples() == b.getNumSamples());
    Difference largest;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = startSample; i < a.getNumSamples(); ++i)
            if (const auto amount = std::abs (a.getSample (channel, i) - b.getSample (channel, i)); amount > largest.amount)
                largest = { amount, channel, i };
    return largest;
}

/** Whether two values are exactly equal, bit for bit in value: for the places where a test means
    exact equality of floating-point numbers (std::equal_to says so without -Wfloat-equal).
*/
template <typename Float>
bool exactlyEqual (Float a, Float b)
{
    return std::equal_to<Float>() (a, b);
}

/** The positions of the samples of one channel that are not exactly zero. */
inline std::vector<int> nonZeroPositions (const juce::AudioBuffer<float>& buffer, int channel)
{
    std::vector<int> positions;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (! exactlyEqual (buffer.getSample (channel, i), 0.0f))
            positions.push_back (i);
    return positions;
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

/** The first sample position from startSample on at which some channel is not finite, or -1. */
inline int firstNonFinite (const juce::AudioBuffer<float>& buffer, int startSample = 0)
{
    for (int i = startSample; i < buffer.getNumSamples(); ++i)
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return i;
    return -1;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    return firstNonFinite (buffer) < 0;
}
} // namespace TestSignals
