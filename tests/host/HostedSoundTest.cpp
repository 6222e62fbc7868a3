#include "HostedPlugin.h"

#include <cmath>

namespace
{
// With every unit neutral, JUCE's reverb still scales its dry path by 2 at dry/wet 0, so that is
// what the plug-in does to any signal at its defaults.
constexpr float reverbDryGain = 2.0f;

struct Peak
{
    int index = -1;
    float value = 0.0f;
    float largestElsewhere = 0.0f;
};

Peak findPeak (const juce::AudioBuffer<float>& buffer, int channel)
{
    Peak peak;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (channel, i)) > std::abs (peak.value))
            peak = { i, buffer.getSample (channel, i), 0.0f };

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (i != peak.index)
            peak.largestElsewhere = juce::jmax (peak.largestElsewhere, std::abs (buffer.getSample (channel, i)));

    return peak;
}

class HostedSound : public HostedPluginTest
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    void SetUp() override
    {
        HostedPluginTest::SetUp();
        if (plugin != nullptr)
            plugin->prepareToPlay (sampleRate, blockSize);
    }

    /** Silence long enough for every glide the units make after a change (50 ms at most). */
    static constexpr int settle = static_cast<int> (sampleRate / 10);
};

TEST_F (HostedSound, AtTheDefaultsOnlyTheReverbsDryGainActs)
{
    const auto input = TestSignals::noise (2, 4 * blockSize + 77, 0.5f);
    auto output = input;
    process (output, blockSize);

    auto expected = input;
    expected.applyGain (reverbDryGain);
    EXPECT_LT (TestSignals::maxDifference (output, expected), 1.0e-6f) << "the distortion must not shape while its mix shows 0";
}

TEST_F (HostedSound, DistortionShapesEverySampleAsTheDrivenTanhBlendedByTheMix)
{
    struct Case
    {
        float mixNormalised, driveNormalised;
        double mix, drive;
    };

    // Drive runs from 1 to 15, mix from 0 to 1.
    const Case cases[] = {
        { 1.0f, 0.0f, 1.0, 1.0 },
        { 1.0f, 0.5f, 1.0, 8.0 },
        { 0.5f, 1.0f, 0.5, 15.0 },
        { 0.25f, 0.5f, 0.25, 8.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mix " + juce::String (c.mix) + ", drive " + juce::String (c.drive));
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (sampleRate, blockSize);
        set (*instance, "DistortionMix", c.mixNormalised);
        set (*instance, "DistortionDrive", c.driveNormalised);

        const auto input = TestSignals::sine (2, 4800, 220.0, sampleRate, 0.5f);
        auto output = input;
        process (*instance, output, blockSize);

        float largestError = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                const auto x = static_cast<double> (input.getSample (channel, i));
                const auto expected = reverbDryGain * ((1.0 - c.mix) * x + c.mix * std::tanh (c.drive * x));
                largestError = juce::jmax (largestError, static_cast<float> (std::abs (output.getSample (channel, i) - expected)));
            }
        }
        EXPECT_LT (largestError, 1.0e-5f);
    }
}

enum class BandEdge
{
    dc,
    nyquist
};

/** The level, relative to the input's, at which the instance passes a steady signal of 0.25 at
    DC or at half the sample rate once its filters have settled, on each channel.
*/
std::array<double, 2> settledGain (juce::AudioPluginInstance& instance, BandEdge edge, double sampleRate, int blockSize)
{
    const auto sign = [edge] (int i)
    { return edge == BandEdge::dc || i % 2 == 0 ? 1.0f : -1.0f; };
    const int length = static_cast<int> (sampleRate / 2);
    auto buffer = TestSignals::generate (2, length, [&] (int i)
                                         { return 0.25f * sign (i); });
    HostedPlugin::process (instance, buffer, blockSize);

    // Over the last 100 ms, long after the filters settled.
    std::array<double, 2> gains {};
    const int start = length - static_cast<int> (sampleRate / 10);
    for (int channel = 0; channel < 2; ++channel)
    {
        double sum = 0.0;
        for (int i = start; i < length; ++i)
            sum += buffer.getSample (channel, i) * sign (i);
        gains[static_cast<size_t> (channel)] = sum / (length - start) / 0.25;
    }
    return gains;
}

// Single-precision coefficients of a 200 Hz corner leave the DC gain up to about a tenth of a
// percent off.
constexpr double shelfTolerance = 5.0e-3;

TEST_F (HostedSound, ShelvesSetTheGainAtTheFarEndOfTheirBand)
{
    struct Case
    {
        const char* parameter;
        float normalised;
        BandEdge edge;
        double gain;
    };

    // A shelf's gain is exact at the far end of its band: at DC for the low shelf, at half the
    // sample rate for the high one; the other end passes at unity. Gains run from -60 to 20 dB.
    const Case cases[] = {
        { "EqLowBandGain", 0.5f, BandEdge::dc, 0.1 },
        { "EqLowBandGain", 1.0f, BandEdge::dc, 10.0 },
        { "EqLowBandGain", 0.25f, BandEdge::dc, 0.01 },
        { "EqLowBandGain", 0.5f, BandEdge::nyquist, 1.0 },
        { "EqHighBandGain", 0.5f, BandEdge::nyquist, 0.1 },
        { "EqHighBandGain", 1.0f, BandEdge::nyquist, 10.0 },
        { "EqHighBandGain", 0.25f, BandEdge::dc, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameter) + " at " + juce::String (c.normalised) + (c.edge == BandEdge::dc ? " (DC)" : " (Nyquist)"));
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (sampleRate, blockSize);
        set (*instance, c.parameter, c.normalised);

        const auto expected = reverbDryGain * c.gain;
        for (const auto gain : settledGain (*instance, c.edge, sampleRate, blockSize))
            EXPECT_NEAR (gain, expected, expected * shelfTolerance);
    }
}

TEST_F (HostedSound, SettingsMadeBeforeActivationHoldThroughEveryActivation)
{
    // A host restores or sets parameters first and activates afterwards, possibly several times
    // and at other rates; the equaliser's own preparation would put both bands back to 0 dB.
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    set (*instance, "EqLowBandGain", 0.5f);
    set (*instance, "EqHighBandGain", 0.25f);

    for (const auto rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        instance->prepareToPlay (rate, blockSize);

        for (const auto gain : settledGain (*instance, BandEdge::dc, rate, blockSize))
            EXPECT_NEAR (gain, reverbDryGain * 0.1, reverbDryGain * 0.1 * shelfTolerance);
        for (const auto gain : settledGain (*instance, BandEdge::nyquist, rate, blockSize))
            EXPECT_NEAR (gain, reverbDryGain * 0.01, reverbDryGain * 0.01 * shelfTolerance);

        instance->releaseResources();
    }
}

TEST_F (HostedSound, FullyWetChorusReplacesTheDryWithTwoShortlyDelayedVoices)
{
    set ("ChorusDryWet", 1.0f);

    const int position = settle + 11;
    const int window = static_cast<int> (sampleRate / 100);
    auto buffer = TestSignals::impulse (2, position + 4 * window, position, 0.25f);
    process (buffer, blockSize);

    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        EXPECT_EQ (buffer.getSample (channel, position), 0.0f) << "no dry signal";

        // Each voice is a unit-gain delay, so the echoes of both hold twice the impulse in sum,
        // within 10 ms, and nothing comes after.
        double sum = 0.0;
        for (int i = position; i < position + window; ++i)
            sum += buffer.getSample (channel, i);
        EXPECT_NEAR (sum, reverbDryGain * 2.0 * 0.25, 1.0e-5);
        EXPECT_LT (TestSignals::energy (buffer, channel, position + window, buffer.getNumSamples()), 1.0e-12);
    }
}

TEST_F (HostedSound, ChorusAmountMakesTheTwoVoicesBeat)
{
    // Relative change of the level across 20 ms windows of a steady 1 kHz tone, fully wet.
    const auto levelSwing = [this] (float amount)
    {
        auto instance = createInstance();
        if (instance == nullptr)
            return -1.0;
        instance->prepareToPlay (sampleRate, blockSize);
        set (*instance, "ChorusDryWet", 1.0f);
        set (*instance, "ChorusAmount", amount);

        auto buffer = TestSignals::sine (2, static_cast<int> (sampleRate), 1000.0, sampleRate, 0.25f);
        process (*instance, buffer, blockSize);

        const int window = static_cast<int> (sampleRate / 50);
        double lowest = 1.0e9, highest = 0.0;
        for (int start = settle; start + window <= buffer.getNumSamples(); start += window)
        {
            const auto level = std::sqrt (TestSignals::energy (buffer, 0, start, start + window) / window);
            lowest = juce::jmin (lowest, level);
            highest = juce::jmax (highest, level);
        }
        return (highest - lowest) / highest;
    };

    // Unmodulated, both voices delay alike and simply add up; modulated at different rates they
    // drift apart and partly cancel.
    EXPECT_LT (levelSwing (0.0f), 0.01);
    EXPECT_GT (levelSwing (1.0f), 0.2);
}

TEST_F (HostedSound, FullyWetReverbDropsTheDryAndRoomSizeLengthensTheTail)
{
    const int position = settle + 5;
    const int early = static_cast<int> (sampleRate / 50);

    const auto lateEnergy = [&] (float roomSize)
    {
        auto instance = createInstance();
        if (instance == nullptr)
            return -1.0;
        instance->prepareToPlay (sampleRate, blockSize);
        set (*instance, "ReverbDryWet", 1.0f);
        set (*instance, "ReverbRoomSize", roomSize);

        auto buffer = TestSignals::impulse (2, position + static_cast<int> (sampleRate), position, 0.5f);
        process (*instance, buffer, blockSize);

        for (int channel = 0; channel < 2; ++channel)
        {
            // The shortest comb of JUCE's reverb is longer than 20 ms: until then only the dry
            // path could sound, and it is off.
            EXPECT_LT (TestSignals::energy (buffer, channel, 0, position + early), 1.0e-12) << "channel " << channel;
            EXPECT_GT (TestSignals::energy (buffer, channel, position + early, position + 15 * early), 1.0e-4) << "channel " << channel;
        }

        return TestSignals::energy (buffer, 0, position + static_cast<int> (sampleRate / 2), buffer.getNumSamples());
    };

    const auto smallRoom = lateEnergy (0.0f);
    const auto largeRoom = lateEnergy (1.0f);
    EXPECT_GT (largeRoom, 10.0 * smallRoom);
}

TEST_F (HostedSound, BypassPassesTheInputUnchangedUntilItIsReleased)
{
    enum class Way
    {
        parameter,
        hostBypassCall
    };

    for (const auto way : { Way::parameter, Way::hostBypassCall })
    {
        SCOPED_TRACE (way == Way::parameter ? "through the Bypass parameter" : "through processBlockBypassed");
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (sampleRate, blockSize);
        set (*instance, "DistortionMix", 1.0f);
        set (*instance, "DistortionDrive", 1.0f);

        auto* bypass = instance->getBypassParameter();
        ASSERT_NE (bypass, nullptr);

        const auto input = TestSignals::noise (2, 8 * blockSize, 0.5f);
        auto bypassed = input;
        if (way == Way::parameter)
        {
            bypass->setValueNotifyingHost (1.0f);
            process (*instance, bypassed, blockSize);
        }
        else
        {
            juce::MidiBuffer midi;
            for (int start = 0; start < bypassed.getNumSamples(); start += blockSize)
            {
                juce::AudioBuffer<float> block (bypassed.getArrayOfWritePointers(), 2, start, blockSize);
                instance->processBlockBypassed (block, midi);
            }
        }

        EXPECT_EQ (TestSignals::maxDifference (bypassed, input), 0.0f);
        EXPECT_GE (bypass->getValue(), 0.5f);

        if (way == Way::parameter)
            bypass->setValueNotifyingHost (0.0f);

        auto processed = input;
        process (*instance, processed, blockSize);

        auto expected = input;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                expected.setSample (channel, i, reverbDryGain * std::tanh (15.0f * input.getSample (channel, i)));
        EXPECT_LT (TestSignals::maxDifference (processed, expected), 1.0e-5f);
    }
}

struct DelayCase
{
    const char* name;
    double sampleRate;
    int numChannels;
    int preparedBlockSize;
    int hostBlockSize;
    bool automatedOnAudioThread;
};

class FullyWetDelay : public HostedPluginTest,
                      public ::testing::WithParamInterface<DelayCase>
{
};

TEST_P (FullyWetDelay, BringsAnImpulseBackExactlyHalfASecondLater)
{
    const auto& c = GetParam();

    if (c.numChannels == 1)
    {
        ASSERT_TRUE (HostedPlugin::applyLayout (*plugin, juce::AudioChannelSet::mono()));
    }

    plugin->prepareToPlay (c.sampleRate, c.preparedBlockSize);
    ASSERT_EQ (plugin->getTotalNumOutputChannels(), c.numChannels);

    const int rate = static_cast<int> (c.sampleRate);
    const int position = rate / 10 + 37;
    const int delay = rate / 2;
    auto buffer = TestSignals::impulse (c.numChannels, position + delay + rate / 10, position, 0.25f);

    // From the audio thread, the changes reach the plug-in only with the next block, as automation.
    const auto play = [&]
    {
        set ("DelayAmount", 0.5f);
        set ("DelayDryWet", 1.0f);
        process (buffer, c.hostBlockSize);
    };

    if (c.automatedOnAudioThread)
        HostedPlugin::onAudioThread (play);
    else
        play();

    for (int channel = 0; channel < c.numChannels; ++channel)
    {
        SCOPED_TRACE (channel);
        const auto peak = findPeak (buffer, channel);
        EXPECT_EQ (peak.index, position + delay);
        EXPECT_NEAR (peak.value, reverbDryGain * 0.25f, 1.0e-5f);
        EXPECT_LT (peak.largestElsewhere, 1.0e-6f);
    }
}

std::string nameOf (const ::testing::TestParamInfo<DelayCase>& testCase)
{
    return testCase.param.name;
}

INSTANTIATE_TEST_SUITE_P (SampleRatesAndLayouts,
                          FullyWetDelay,
                          ::testing::Values (DelayCase { "Stereo48kHz", 48000.0, 2, 512, 512, false },
                                             DelayCase { "Stereo44kHzAutomated", 44100.0, 2, 256, 256, true },
                                             DelayCase { "Mono96kHz", 96000.0, 1, 1024, 1024, false },
                                             DelayCase { "Mono44kHzAutomatedInShortBlocks", 44100.0, 1, 512, 100, true }),
                          nameOf);
} // namespace
