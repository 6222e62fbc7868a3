#include "OVIXChorus.h"
#include "TestNaming.h"
#include "UnitDriving.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using TestNaming::ByName;
using TestNaming::operator<<;

constexpr int maximumBlockSize = 512;

// Below the prepared maximum and no power of two, so block edges fall at odd places in a signal.
constexpr int blockSize = 300;

juce::dsp::ProcessSpec specFor (double sampleRate, int numChannels)
{
    return { sampleRate, static_cast<juce::uint32> (maximumBlockSize), static_cast<juce::uint32> (numChannels) };
}

int samplesIn (double seconds, double sampleRate)
{
    return juce::roundToInt (seconds * sampleRate);
}

/** The first sample at which the 0.05 s ramps that JUCE starts in prepare and in the setters
    (the voices' mix and LFO, the unit's wet proportion) have all run out.
*/
int rampsDoneAt (double sampleRate)
{
    return static_cast<int> (std::ceil (0.05 * sampleRate));
}

juce::AudioBuffer<float> processed (OVIXChorus& chorus, juce::AudioBuffer<float> buffer)
{
    return TestSignals::processed (chorus, std::move (buffer), blockSize);
}

using TestSignals::expectSameFrom;

//==============================================================================
struct Layout
{
    double sampleRate;
    int numChannels;
};

void PrintTo (const Layout& layout, std::ostream* stream)
{
    *stream << layout.numChannels << " channel(s) at " << layout.sampleRate << " Hz";
}

class FreshChorus : public ::testing::TestWithParam<Layout>
{
};

TEST_P (FreshChorus, OutputsTwiceItsInputDelayedByOneMillisecondOnceTheRampsHaveRun)
{
    const auto [sampleRate, numChannels] = GetParam();
    OVIXChorus chorus;
    chorus.prepare (specFor (sampleRate, numChannels));

    // Different noise on each channel, so a channel mixed into another shows.
    const auto input = TestSignals::noise (numChannels, samplesIn (0.3, sampleRate));
    const auto output = processed (chorus, input);

    // 48 samples at 48 kHz; 44.1 at 44.1 kHz, between two samples.
    const auto expected = TestSignals::delayed (input, sampleRate / 1000.0, 2.0f);
    expectSameFrom (output, expected, rampsDoneAt (sampleRate), 1.0e-5f);

    EXPECT_EQ (chorus.getDryWet(), 0.0f) << "reads 0 although the mixer runs fully wet";
    EXPECT_EQ (chorus.getAmount(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (MonoAndStereo,
                          FreshChorus,
                          ::testing::Values (Layout { 48000.0, 1 }, Layout { 48000.0, 2 }, Layout { 44100.0, 1 }, Layout { 44100.0, 2 }),
                          [] (const auto& testInfo)
                          {
                              return std::string (testInfo.param.numChannels == 1 ? "Mono" : "Stereo")
                                     + std::to_string (juce::roundToInt (testInfo.param.sampleRate)) + "Hz";
                          });

//==============================================================================
struct WetCase
{
    const char* name;
    float dryWet;
    float actsAs;
};

class ChorusDryWet : public ::testing::TestWithParam<WetCase>
{
};

TEST_P (ChorusDryWet, BlendsTheInputWithTheSumOfTheVoicesOnceTheMixerHasGlided)
{
    constexpr double sampleRate = 48000.0;
    OVIXChorus chorus;
    chorus.prepare (specFor (sampleRate, 2));
    chorus.setDryWet (GetParam().dryWet);

    const auto input = TestSignals::noise (2, samplesIn (0.3, sampleRate));
    const auto output = processed (chorus, input);

    // Each voice is the input 1 ms (48 samples) late at unity gain; their sum is not halved.
    const auto wet = GetParam().actsAs;
    const auto expected = TestSignals::weightedSum (input, 1.0f - wet, TestSignals::delayed (input, 48.0), 2.0f * wet);
    expectSameFrom (output, expected, rampsDoneAt (sampleRate), 2.0e-6f);

    EXPECT_EQ (chorus.getDryWet(), GetParam().dryWet) << "reports the value as passed";
}

INSTANTIATE_TEST_SUITE_P (Proportions,
                          ChorusDryWet,
                          ::testing::Values (WetCase { "FullyDry", 0.0f, 0.0f },
                                             WetCase { "Quarter", 0.25f, 0.25f },
                                             WetCase { "Half", 0.5f, 0.5f },
                                             WetCase { "FullyWet", 1.0f, 1.0f },
                                             WetCase { "BelowZeroActsAsZero", -0.5f, 0.0f },
                                             WetCase { "AboveOneActsAsOne", 1.5f, 1.0f }),
                          ByName {});

TEST (ChorusFullyDry, VoicesKeepRunningSoNothingStaleComesBackWhenWetAgain)
{
    constexpr double sampleRate = 48000.0;
    OVIXChorus chorus;
    chorus.prepare (specFor (sampleRate, 2));
    processed (chorus, TestSignals::noise (2, samplesIn (0.1, sampleRate), 0.5f, 11));

    // Noise on into the glide to fully dry and well past it, then a stretch of silence.
    chorus.setDryWet (0.0f);
    processed (chorus, TestSignals::noise (2, samplesIn (0.3, sampleRate)));
    processed (chorus, TestSignals::silence (2, samplesIn (0.1, sampleRate)));

    // Voices that had stopped while dry would still hold noise and play it into the glide back.
    chorus.setDryWet (1.0f);
    const auto output = processed (chorus, TestSignals::silence (2, samplesIn (0.1, sampleRate)));
    EXPECT_TRUE (TestSignals::nonZeroPositions (output, 0).empty());
    EXPECT_TRUE (TestSignals::nonZeroPositions (output, 1).empty());
}

//==============================================================================
/** The delay of both voices together, in milliseconds, read off a ramp: each voice turns the
    line x[n] = n into n - d, so the sum of the two voices is 2n minus the sum of their delays.
*/
std::vector<double> summedVoiceDelaysMs (const juce::AudioBuffer<float>& rampIn, const juce::AudioBuffer<float>& out, int channel, int startSample, double sampleRate)
{
    std::vector<double> delays;
    for (int i = startSample; i < out.getNumSamples(); ++i)
        delays.push_back ((2.0 * rampIn.getSample (channel, i) - out.getSample (channel, i)) * 1000.0 / sampleRate);
    return delays;
}

/** The amplitude of one frequency in a signal holding a whole number of its cycles. */
double amplitudeAt (const std::vector<double>& signal, double frequency, double sampleRate)
{
    std::complex<double> sum;
    for (size_t n = 0; n < signal.size(); ++n)
        sum += signal[n] * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * static_cast<double> (n) / sampleRate);
    return 2.0 * std::abs (sum) / static_cast<double> (signal.size());
}

struct AmountCase
{
    const char* name;
    float amount;
    double firstRateHz;
    double secondRateHz;
    double swingMs; // how far above 1 ms each voice's delay rises
};

class ChorusAmount : public ::testing::TestWithParam<AmountCase>
{
};

TEST_P (ChorusAmount, SwingsEachVoiceFromOneMillisecondAtItsOwnRate)
{
    const auto& amountCase = GetParam();
    constexpr double sampleRate = 48000.0;
    constexpr double tolerance = 0.005; // ms, a quarter of a sample

    OVIXChorus chorus;
    chorus.prepare (specFor (sampleRate, 2));
    chorus.setAmount (amountCase.amount);

    // Skip the LFOs' glide to their new settings, then look at 10/3 s: a whole number of
    // cycles of every rate in the table, so each rate's line stands apart from the others.
    const auto settled = samplesIn (0.1, sampleRate);
    const auto input = TestSignals::ramp (2, settled + 160000);
    const auto output = processed (chorus, input);

    float channelsApart = 0.0f;
    for (int i = 0; i < output.getNumSamples(); ++i)
        channelsApart = std::max (channelsApart, std::abs (output.getSample (0, i) - output.getSample (1, i)));
    EXPECT_EQ (channelsApart, 0.0f) << "both channels are delayed alike";

    const auto left = summedVoiceDelaysMs (input, output, 0, settled, sampleRate);

    const auto [lowest, highest] = std::minmax_element (left.begin(), left.end());
    // A voice rests at 1 ms through the negative half of its LFO; at times both rest at once.
    EXPECT_NEAR (*lowest, 2.0, tolerance);
    EXPECT_LE (*highest, 2.0 + 2.0 * amountCase.swingMs + tolerance);
    EXPECT_EQ (chorus.getAmount(), amountCase.amount);

    if (TestSignals::exactlyEqual (amountCase.swingMs, 0.0))
        return;

    // The two peaks drift past each other at 0.3 Hz, so somewhere they nearly coincide.
    EXPECT_GE (*highest, 2.0 + 0.85 * 2.0 * amountCase.swingMs);

    // A sine clipped below at zero has half the sine's amplitude at the sine's own frequency.
    EXPECT_NEAR (amplitudeAt (left, amountCase.firstRateHz, sampleRate), amountCase.swingMs / 2.0, 0.05 * amountCase.swingMs / 2.0);
    EXPECT_NEAR (amplitudeAt (left, amountCase.secondRateHz, sampleRate), amountCase.swingMs / 2.0, 0.05 * amountCase.swingMs / 2.0);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ChorusAmount,
                          ::testing::Values (AmountCase { "Zero", 0.0f, 0.0, 0.3, 0.0 },
                                             AmountCase { "Half", 0.5f, 1.5, 1.8, 0.5 },
                                             AmountCase { "One", 1.0f, 3.0, 3.3, 1.0 }),
                          ByName {});

struct OutOfRangeAmount
{
    const char* name;
    float amount;
    float nearerEnd;
};

class ChorusOutOfRangeAmount : public ::testing::TestWithParam<OutOfRangeAmount>
{
};

TEST_P (ChorusOutOfRangeAmount, SoundsExactlyLikeTheNearerEndButReadsAsPassed)
{
    const auto spec = specFor (48000.0, 2);
    OVIXChorus outOfRange, atTheEnd;
    outOfRange.prepare (spec);
    atTheEnd.prepare (spec);
    outOfRange.setAmount (GetParam().amount);
    atTheEnd.setAmount (GetParam().nearerEnd);

    const auto input = TestSignals::noise (2, samplesIn (1.0, spec.sampleRate));
    EXPECT_EQ (TestSignals::maxDifference (processed (outOfRange, input), processed (atTheEnd, input)), 0.0f);
    EXPECT_EQ (outOfRange.getAmount(), GetParam().amount);
}

INSTANTIATE_TEST_SUITE_P (Amounts,
                          ChorusOutOfRangeAmount,
                          ::testing::Values (OutOfRangeAmount { "OneAndAHalf", 1.5f, 1.0f },
                                             OutOfRangeAmount { "MinusAHalf", -0.5f, 0.0f }),
                          ByName {});

//==============================================================================
struct SettingsThenPrepare
{
    const char* name;
    std::function<void (OVIXChorus&, const juce::dsp::ProcessSpec&)> run;
};

class ChorusPrepare : public ::testing::TestWithParam<SettingsThenPrepare>
{
};

TEST_P (ChorusPrepare, ReturnsTheVoicesToAmountZeroButKeepsTheWetProportion)
{
    const auto spec = specFor (48000.0, 2);
    OVIXChorus chorus;
    GetParam().run (chorus, spec); // leaves amount 1 and dry/wet 0.5 set, then prepares

    // Long enough for several LFO cycles at amount 1, had the voices kept it.
    const auto input = TestSignals::noise (2, samplesIn (1.0, spec.sampleRate));
    const auto output = processed (chorus, input);

    // Half the input plus half of twice the input 1 ms late: a fixed delay, no modulation.
    const auto expected = TestSignals::weightedSum (input, 0.5f, TestSignals::delayed (input, 48.0), 1.0f);
    expectSameFrom (output, expected, rampsDoneAt (spec.sampleRate), 2.0e-6f);

    EXPECT_EQ (chorus.getAmount(), 1.0f);
    EXPECT_EQ (chorus.getDryWet(), 0.5f);
}

INSTANTIATE_TEST_SUITE_P (
    Sequences,
    ChorusPrepare,
    ::testing::Values (
        SettingsThenPrepare { "SetBeforeTheFirstPrepare",
                              [] (OVIXChorus& chorus, const juce::dsp::ProcessSpec& spec)
                              {
                                  chorus.setAmount (1.0f);
                                  chorus.setDryWet (0.5f);
                                  chorus.prepare (spec);
                              } },
        SettingsThenPrepare { "SetAndResetBeforeTheFirstPrepare",
                              [] (OVIXChorus& chorus, const juce::dsp::ProcessSpec& spec)
                              {
                                  chorus.setAmount (1.0f);
                                  chorus.setDryWet (0.5f);
                                  chorus.reset();
                                  chorus.prepare (spec);
                              } },
        SettingsThenPrepare { "SetWhileRunningThenPreparedAgain",
                              [] (OVIXChorus& chorus, const juce::dsp::ProcessSpec& spec)
                              {
                                  chorus.prepare (spec);
                                  chorus.setAmount (1.0f);
                                  chorus.setDryWet (0.5f);
                                  processed (chorus, TestSignals::noise (2, samplesIn (0.5, spec.sampleRate)));
                                  chorus.prepare (spec);
                              } }),
    ByName {});

TEST (ChorusWetProportion, SetBeforeTheFirstPrepareHoldsFromTheFirstSampleWithoutAGlide)
{
    const auto spec = specFor (48000.0, 2);
    const auto input = TestSignals::noise (2, samplesIn (0.2, spec.sampleRate));

    OVIXChorus early;
    early.setDryWet (0.0f);
    early.prepare (spec);
    EXPECT_EQ (TestSignals::maxDifference (processed (early, input), input), 0.0f);

    // Set once running, the same proportion is reached by a glide from fully wet.
    OVIXChorus late;
    late.prepare (spec);
    late.setDryWet (0.0f);
    const auto lateOutput = processed (late, input);
    EXPECT_GT (TestSignals::largestDifference (lateOutput, input).amount, 0.1f);
    expectSameFrom (lateOutput, input, rampsDoneAt (spec.sampleRate), 0.0f);
}

TEST (ChorusReset, ClearsWhatTheVoicesHoldAndKeepsTheWetProportion)
{
    const auto spec = specFor (48000.0, 2);
    OVIXChorus chorus;
    chorus.prepare (spec);
    chorus.setDryWet (0.5f);
    processed (chorus, TestSignals::noise (2, samplesIn (0.2, spec.sampleRate), 0.5f, 99));

    chorus.reset();

    // From the very first sample: nothing of the earlier noise, and no glide.
    const auto input = TestSignals::noise (2, samplesIn (0.1, spec.sampleRate));
    const auto expected = TestSignals::weightedSum (input, 0.5f, TestSignals::delayed (input, 48.0), 1.0f);
    expectSameFrom (processed (chorus, input), expected, 0, 2.0e-6f);
}

TEST (ChorusEmptyBlock, LeavesTheBufferAndWhatFollowsUnchanged)
{
    const auto spec = specFor (48000.0, 2);
    OVIXChorus withEmptyBlock, without;
    for (auto* chorus : { &withEmptyBlock, &without })
    {
        chorus->prepare (spec);
        chorus->setDryWet (0.5f);
    }

    const auto input = TestSignals::noise (2, 20 * blockSize);
    auto first = input, second = input;

    // Same blocks for both units; one also gets an empty block halfway.
    juce::dsp::AudioBlock<float> firstWhole (first), secondWhole (second);
    const auto marked = TestSignals::noise (2, blockSize, 0.5f, 7);
    auto touched = marked;
    for (size_t start = 0; start < firstWhole.getNumSamples(); start += blockSize)
    {
        if (start == 10 * blockSize)
        {
            juce::dsp::AudioBlock<float> empty (touched.getArrayOfWritePointers(), 2, 0, 0);
            withEmptyBlock.process (juce::dsp::ProcessContextReplacing<float> (empty));
        }

        auto a = firstWhole.getSubBlock (start, blockSize);
        auto b = secondWhole.getSubBlock (start, blockSize);
        withEmptyBlock.process (juce::dsp::ProcessContextReplacing<float> (a));
        without.process (juce::dsp::ProcessContextReplacing<float> (b));
    }

    EXPECT_EQ (TestSignals::maxDifference (touched, marked), 0.0f) << "the samples around the empty block";
    EXPECT_EQ (TestSignals::maxDifference (first, second), 0.0f) << "the sound after it";
}
} // namespace
