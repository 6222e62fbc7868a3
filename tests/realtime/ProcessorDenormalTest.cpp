#include "OVIXProjectAudioProcessor.h"
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Noise whose level falls steadily from 0.5 through the denormal range to nothing, as the tail of
// a sound fed through the plug-in does: 80 dB per second reaches the smallest denormal after about
// 11 s. The reverb and the delay then add their own tails on top.
constexpr double decayDecibelsPerSecond = 80.0;
constexpr double runSeconds = 12.0;

double envelope (double seconds)
{
    return 0.5 * std::pow (10.0, -decayDecibelsPerSecond * seconds / 20.0);
}

struct Setting
{
    const char* id;
    float value;
};

// Every unit busy, with a long reverb and delay.
constexpr Setting settings[] {
    { ParameterIDs::eqLowBandGain, 6.0f },
    { ParameterIDs::eqHighBandGain, -9.0f },
    { ParameterIDs::distortionDrive, 8.0f },
    { ParameterIDs::distortionMix, 0.5f },
    { ParameterIDs::chorusDryWet, 0.5f },
    { ParameterIDs::chorusAmount, 0.5f },
    { ParameterIDs::delayDryWet, 0.5f },
    { ParameterIDs::delayAmount, 0.5f },
    { ParameterIDs::reverbRoomSize, 0.9f },
    { ParameterIDs::reverbDryWet, 0.5f },
};

double median (std::vector<double> values)
{
    const auto middle = values.begin() + static_cast<std::ptrdiff_t> (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

/** A processor set up as a host would, at the settings above. */
struct Instance
{
    explicit Instance (int numChannels)
        : buffer (numChannels, blockSize)
    {
        const auto channels = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channels);
        layout.outputBuses.add (channels);
        processor.setBusesLayout (layout);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        for (const auto& setting : settings)
        {
            auto* parameter = processor.getValueTreeState().getParameter (setting.id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.value));
        }
    }

    /** Processes the buffer in place and returns how long it took, in seconds. */
    double processTimed()
    {
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    OVIXProjectAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

int blockWhereLevelReaches (double level)
{
    const auto seconds = std::log10 (envelope (0.0) / level) * 20.0 / decayDecibelsPerSecond;
    return static_cast<int> (seconds * sampleRate) / blockSize;
}

class ProcessorDenormals : public ::testing::TestWithParam<int>
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

// The decaying tail runs beside a second processor kept busy with steady noise, one block each in
// turns; each block's time is taken relative to the steady processor's neighbouring block, so a
// machine that speeds up or slows down during the run moves both alike.
TEST_P (ProcessorDenormals, DecayingTailGivesNoDenormalOutputAndNoSlowdown)
{
    const auto numChannels = GetParam();
    testing::internal::CaptureStderr(); // the delay's debug line for each amount change

    Instance tail (numChannels);
    Instance steady (numChannels);

    const auto numBlocks = static_cast<int> (runSeconds * sampleRate) / blockSize;
    const auto firstDenormalBlock = blockWhereLevelReaches (std::numeric_limits<float>::min());
    const auto lastDenormalBlock = blockWhereLevelReaches (std::numeric_limits<float>::denorm_min());
    const auto windowLength = lastDenormalBlock - firstDenormalBlock;
    ASSERT_LT (lastDenormalBlock, numBlocks);
    ASSERT_GT (windowLength, 100);

    // Skip the first blocks, where caches and the delay line's memory are still cold.
    constexpr int startOfLoudWindow = 20;

    juce::Random random (5);
    std::vector<double> loudRatios, denormalRatios;
    long denormalInputs = 0, denormalOutputs = 0, nonFiniteOutputs = 0;
    int firstBadBlock = -1;

    for (int blockIndex = 0; blockIndex < numBlocks; ++blockIndex)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto level = envelope ((blockIndex * blockSize + i) / sampleRate);
            for (int channel = 0; channel < numChannels; ++channel)
            {
                const auto noise = 2.0 * random.nextDouble() - 1.0;
                // Converting the tiny double gives denormal floats: the input itself passes through
                // the range.
                const auto sample = static_cast<float> (level * noise);
                denormalInputs += std::fpclassify (sample) == FP_SUBNORMAL ? 1 : 0;
                tail.buffer.setSample (channel, i, sample);
                steady.buffer.setSample (channel, i, static_cast<float> (0.5 * noise));
            }
        }

        const auto tailFirst = blockIndex % 2 == 0;
        const auto steadyBefore = tailFirst ? 0.0 : steady.processTimed();
        const auto tailTime = tail.processTimed();
        const auto steadyTime = tailFirst ? steady.processTimed() : steadyBefore;

        if (blockIndex >= startOfLoudWindow && blockIndex < startOfLoudWindow + windowLength)
            loudRatios.push_back (tailTime / steadyTime);
        if (blockIndex >= firstDenormalBlock && blockIndex < lastDenormalBlock)
            denormalRatios.push_back (tailTime / steadyTime);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto kind = std::fpclassify (tail.buffer.getSample (channel, i));
                const auto denormal = kind == FP_SUBNORMAL;
                const auto nonFinite = kind == FP_NAN || kind == FP_INFINITE;
                denormalOutputs += denormal ? 1 : 0;
                nonFiniteOutputs += nonFinite ? 1 : 0;
                if ((denormal || nonFinite) && firstBadBlock < 0)
                    firstBadBlock = blockIndex;
            }
        }
    }

    testing::internal::GetCapturedStderr();

    ASSERT_GT (denormalInputs, 0) << "the input never reached the denormal range";
    EXPECT_EQ (denormalOutputs, 0) << "first in block " << firstBadBlock;
    EXPECT_EQ (nonFiniteOutputs, 0) << "first in block " << firstBadBlock;

    // The median ignores the blocks a busy machine interrupted; denormal arithmetic costs many times
    // as much as normal arithmetic, so a real slowdown is far beyond this bound.
    const auto loud = median (loudRatios);
    const auto denormal = median (denormalRatios);
    EXPECT_LT (denormal / loud, 1.5) << "time per block relative to the steady processor: " << loud << " while loud, " << denormal
                                     << " in the denormal range";
}

INSTANTIATE_TEST_SUITE_P (Layouts,
                          ProcessorDenormals,
                          ::testing::Values (2, 1),
                          [] (const auto& testInfo)
                          { return testInfo.param == 1 ? "Mono" : "Stereo"; });
} // namespace
