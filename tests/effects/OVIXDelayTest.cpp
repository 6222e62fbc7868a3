/*
 * Drives an OVIXDelay the way a host would, through prepare, its setters, reset and processing in
 * blocks, and compares the result with signals worked out independently. Impulses show where the
 * echo falls, and noise shows that every sample is right. Most cases are parameter tables whose
 * rows carry the settings and the expected outcome, some as a function that brings the unit into a
 * given state. Text written to the debug output counts as behaviour too, so several tests capture
 * it and compare it exactly. Each test builds its own unit, and the order of setter, prepare and
 * reset calls is often the very thing under test.
 */
#include "OVIXDelay.h"
#include "TestNaming.h"
#include "UnitDriving.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using TestNaming::ByName;
using TestNaming::operator<<;

// The block length promised to prepare; the blocks actually processed must not exceed it.
constexpr int maximumBlockSize = 512;

// Below the prepared maximum and no power of two, so block edges fall at odd places in a signal.
constexpr int blockSize = 300;

juce::dsp::ProcessSpec specFor (double sampleRate, int numChannels)
{
    // Brace initialisation rejects a narrowing conversion from a run-time int, hence the cast of
    // numChannels.
    return { sampleRate, static_cast<juce::uint32> (maximumBlockSize), static_cast<juce::uint32> (numChannels) };
}

// The buffer is taken by value, so a caller's input stays intact for the later comparison. The
// delay keeps its state between calls: a call whose result is dropped serves to fill the line with
// old signal.
juce::AudioBuffer<float> processed (OVIXDelay& delay, juce::AudioBuffer<float> buffer)
{
    return TestSignals::processed (delay, std::move (buffer), blockSize);
}

using TestSignals::expectSameFrom;

/** What reaches the debug output (standard error off Windows) while the action runs. Debug builds
    of JUCE log their own assertion failures to the same stream, and out-of-range settings raise
    some; those lines are not the unit's and are left out.
*/
std::string debugOutputOf (const std::function<void()>& action)
{
    // GoogleTest allows one capture of this stream at a time, so the action must not call
    // debugOutputOf itself.
    testing::internal::CaptureStderr();
    action();
    const auto text = testing::internal::GetCapturedStderr();

    std::string unitText;
    // There is no step expression because the body moves start past each line it has read. Given
    // "JUCE Assertion failure...\n0.000000\n", the first pass drops the assertion and the second
    // keeps "0.000000\n".
    for (size_t start = 0; start < text.size();)
    {
        const auto end = text.find ('\n', start);
        // The + 1 keeps the newline, which the expected strings include. A last line without one
        // runs to the end of the text.
        const auto line = text.substr (start, end == std::string::npos ? std::string::npos : end - start + 1);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (line.rfind ("JUCE Assertion failure", 0) != 0)
            unitText += line;
        // Adding 1 to npos would wrap round to 0 and start the loop over for ever, so an
        // unterminated last line ends it explicitly.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return unitText;
}

//==============================================================================
struct Layout
{
    const char* name;
    double sampleRate;
    int numChannels;
};

class NeverSetDelay : public ::testing::TestWithParam<Layout>
{
};

// No setter is called, so this pins down the state prepare alone leaves: no delay and an output
// equal to the input bit for bit. The 6017 samples are not a whole number of 300-sample blocks.
TEST_P (NeverSetDelay, PassesEveryBlockUnchanged)
{
    OVIXDelay delay;
    delay.prepare (specFor (GetParam().sampleRate, GetParam().numChannels));

    const auto input = TestSignals::noise (GetParam().numChannels, 20 * blockSize + 17);
    EXPECT_EQ (TestSignals::maxDifference (processed (delay, input), input), 0.0f);

    EXPECT_EQ (delay.getDryWet(), 0.0f);
    EXPECT_EQ (delay.getAmount(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (SampleRatesAndLayouts,
                          NeverSetDelay,
                          ::testing::Values (Layout { "Mono44100Hz", 44100.0, 1 },
                                             Layout { "Stereo48000Hz", 48000.0, 2 },
                                             Layout { "Stereo96000Hz", 96000.0, 2 },
                                             Layout { "Mono1001Hz", 1001.0, 1 }),
                          ByName {});

// Until setDryWet is called the mixer stands at fully wet, although getDryWet reports 0. A change
// that made the two agree would let the dry signal through here and in the other tests that leave
// dry/wet unset.
TEST (DelayWithoutDryWet, OutputsTheDelayedSignalAloneThoughDryWetReadsZero)
{
    OVIXDelay delay;
    delay.prepare (specFor (48000.0, 2));
    delay.setAmount (0.25f); // 12000 samples

    const auto input = TestSignals::noise (2, 24000);
    // Exact equality is possible because 0.25 * 48000 is a whole number of samples, so nothing is
    // interpolated. The first 12000 output samples must be silent.
    EXPECT_EQ (TestSignals::maxDifference (processed (delay, input), TestSignals::delayed (input, 12000.0)), 0.0f);
    EXPECT_EQ (delay.getDryWet(), 0.0f);
}

TEST (DelayEcho, ComesOnceExactlyOneSecondLaterAndNeverAgain)
{
    OVIXDelay delay;
    delay.prepare (specFor (48000.0, 2));
    delay.setAmount (1.0f);
    delay.setDryWet (1.0f);

    // Three seconds leave room for a second echo at sample 96000, which any feedback in the line
    // would produce.
    const auto output = processed (delay, TestSignals::impulse (2, 3 * 48000));
    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_EQ (TestSignals::nonZeroPositions (output, channel), std::vector<int> { 48000 });
        EXPECT_EQ (output.getSample (channel, 48000), 1.0f);
    }
}

//==============================================================================
struct Clearing
{
    const char* name;
    // Called after the settings are made. It must leave the line silent and the settings in force.
    std::function<void (OVIXDelay&, const juce::dsp::ProcessSpec&)> clear;
};

class ClearedDelay : public ::testing::TestWithParam<Clearing>
{
};

TEST_P (ClearedDelay, StartsSilentThenGivesTheMeanOfTheInputs500And501SamplesBack)
{
    // Half a second at 1001 Hz: 500.5 samples.
    const auto spec = specFor (1001.0, 2);
    OVIXDelay delay;
    delay.prepare (spec);
    delay.setAmount (0.5f);
    delay.setDryWet (1.0f);
    // The settings come first, so the clearing is also shown to keep them. Old signal left in the
    // line would be heard before sample 500.
    GetParam().clear (delay, spec);

    const auto input = TestSignals::noise (2, 3000);
    const auto output = processed (delay, input);

    for (int channel = 0; channel < 2; ++channel)
    {
        // The whole part of the delay: nothing of what came before the clearing gets through.
        const auto heard = TestSignals::nonZeroPositions (output, channel);
        // An assertion rather than an expectation, because front() on an empty vector is
        // undefined.
        ASSERT_FALSE (heard.empty());
        EXPECT_EQ (heard.front(), 500);
    }

    juce::AudioBuffer<float> expected (2, input.getNumSamples());
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            // Before sample 500 both terms are zero. At 500 only the first input sample counts, at
            // half its level, and from 501 on two neighbouring samples are averaged.
            const auto back500 = i >= 500 ? input.getSample (channel, i - 500) : 0.0f;
            const auto back501 = i >= 501 ? input.getSample (channel, i - 501) : 0.0f;
            expected.setSample (channel, i, 0.5f * (back500 + back501));
        }
    expectSameFrom (output, expected, 0, 1.0e-6f);
}

// The first case does nothing because the prepare in the test body is the clearing. The other two
// first run 2500 samples through, more than the 1001 that one second holds at this rate, so there
// is old signal to clear.
INSTANTIATE_TEST_SUITE_P (
    Clearings,
    ClearedDelay,
    ::testing::Values (
        Clearing { "ByTheFirstPrepare", [] (OVIXDelay&, const juce::dsp::ProcessSpec&) {} },
        Clearing { "ByResetAfterUse",
                   [] (OVIXDelay& delay, const juce::dsp::ProcessSpec&)
                   {
                       processed (delay, TestSignals::noise (2, 2500, 0.5f, 5));
                       delay.reset();
                   } },
        Clearing { "ByAnotherPrepareAfterUse",
                   [] (OVIXDelay& delay, const juce::dsp::ProcessSpec& spec)
                   {
                       processed (delay, TestSignals::noise (2, 2500, 0.5f, 5));
                       delay.prepare (spec);
                   } }),
    ByName {});

//==============================================================================
struct BlendCase
{
    const char* name;
    float amount;
    float dryWet;
    // The proportion actually heard, after limiting to 0..1: a dryWet of 1.5 acts as 1 and -0.5
    // acts as 0.
    float actsAs;
    double delayInSamples; // at 48 kHz
};

class DelayBlend : public ::testing::TestWithParam<BlendCase>
{
};

// With no delay the two halves add up to the input again, 0.5x + 0.5x = x, so those rows would
// expose any offset between the dry and wet paths.
TEST_P (DelayBlend, MixesTheInputWithTheDelayedSignalOnceTheMixerHasGlided)
{
    constexpr double sampleRate = 48000.0;
    const auto& blend = GetParam();
    OVIXDelay delay;
    delay.prepare (specFor (sampleRate, 2));
    delay.setAmount (blend.amount);
    delay.setDryWet (blend.dryWet);

    const auto input = TestSignals::noise (2, 9600);
    const auto output = processed (delay, input);

    // From fully wet, the mixer takes 0.05 s to reach the new proportion.
    const auto expected = TestSignals::weightedSum (input, 1.0f - blend.actsAs, TestSignals::delayed (input, blend.delayInSamples), blend.actsAs);
    // 0.05 s at 48 kHz is 2400 samples, so the glide itself is left out and the remaining 7200
    // samples are compared.
    expectSameFrom (output, expected, 2400, 1.0e-6f);
    EXPECT_EQ (delay.getDryWet(), blend.dryWet) << "reports the value as passed";
}

// 1/64 of a second is 750 samples at 48 kHz, exactly.
INSTANTIATE_TEST_SUITE_P (Proportions,
                          DelayBlend,
                          ::testing::Values (BlendCase { "HalfAndHalf", 0.015625f, 0.5f, 0.5f, 750.0 },
                                             BlendCase { "QuarterWet", 0.015625f, 0.25f, 0.25f, 750.0 },
                                             BlendCase { "FullyWet", 0.015625f, 1.0f, 1.0f, 750.0 },
                                             BlendCase { "FullyDry", 0.015625f, 0.0f, 0.0f, 750.0 },
                                             BlendCase { "AboveOneActsAsFullyWet", 0.015625f, 1.5f, 1.0f, 750.0 },
                                             BlendCase { "BelowZeroActsAsFullyDry", 0.015625f, -0.5f, 0.0f, 750.0 },
                                             BlendCase { "NoDelayHalfWetIsTheInput", 0.0f, 0.5f, 0.5f, 0.0 },
                                             BlendCase { "NoDelayQuarterWetIsTheInput", 0.0f, 0.25f, 0.25f, 0.0 }),
                          ByName {});

struct SettingsThenClearing
{
    const char* name;
    // Must include a prepare, since the test body does not call one.
    std::function<void (OVIXDelay&, const juce::dsp::ProcessSpec&)> run;
};

class DelaySettingsSurvive : public ::testing::TestWithParam<SettingsThenClearing>
{
};

TEST_P (DelaySettingsSurvive, BlendAndDelayHoldFromTheFirstSampleAfterward)
{
    const auto spec = specFor (48000.0, 2);
    OVIXDelay delay;
    GetParam().run (delay, spec); // leaves 750 samples and dry/wet 0.5 set, then clears the line

    const auto input = TestSignals::noise (2, 4800);
    const auto expected = TestSignals::weightedSum (input, 0.5f, TestSignals::delayed (input, 750.0), 0.5f);
    // Compared from sample 0, unlike the blend test above: preparing or resetting must put the
    // mixer straight at 0.5 instead of letting it glide there.
    expectSameFrom (processed (delay, input), expected, 0, 1.0e-6f);
    EXPECT_EQ (delay.getDryWet(), 0.5f);
}

INSTANTIATE_TEST_SUITE_P (
    Sequences,
    DelaySettingsSurvive,
    ::testing::Values (
        SettingsThenClearing { "SetBeforeTheFirstPrepare",
                               [] (OVIXDelay& delay, const juce::dsp::ProcessSpec& spec)
                               {
                                   // No sample rate is known yet, so the amount has to be held
                                   // until prepare can turn it into 750 samples.
                                   delay.setAmount (0.015625f);
                                   delay.setDryWet (0.5f);
                                   delay.prepare (spec);
                               } },
        SettingsThenClearing { "SetThenPreparedAgain",
                               [] (OVIXDelay& delay, const juce::dsp::ProcessSpec& spec)
                               {
                                   delay.prepare (spec);
                                   delay.setAmount (0.015625f);
                                   delay.setDryWet (0.5f);
                                   // 4800 samples outlast both the 2400-sample glide and the
                                   // 750-sample delay, so the line is full of old signal when it
                                   // is prepared again.
                                   processed (delay, TestSignals::noise (2, 4800, 0.5f, 5));
                                   delay.prepare (spec);
                               } },
        SettingsThenClearing { "SetThenReset",
                               [] (OVIXDelay& delay, const juce::dsp::ProcessSpec& spec)
                               {
                                   delay.prepare (spec);
                                   delay.setAmount (0.015625f);
                                   delay.setDryWet (0.5f);
                                   processed (delay, TestSignals::noise (2, 4800, 0.5f, 5));
                                   delay.reset();
                               } }),
    ByName {});

//==============================================================================
struct AmountCase
{
    const char* name;
    double sampleRate;
    float amount;
    // The exact text setAmount writes, newline included: the delay after limiting, with six
    // decimals.
    const char* line;
    double delayInSamples;
};

class DelayAmount : public ::testing::TestWithParam<AmountCase>
{
};

TEST_P (DelayAmount, WritesTheDelayInSamplesOnEveryCallAndEchoesAnImpulseThere)
{
    const auto& amountCase = GetParam();
    OVIXDelay delay;
    delay.prepare (specFor (amountCase.sampleRate, 1));

    // The second call below guards against skipping the work when the value has not changed.
    EXPECT_EQ (debugOutputOf ([&]
                              { delay.setAmount (amountCase.amount); }),
               amountCase.line);
    EXPECT_EQ (debugOutputOf ([&]
                              { delay.setAmount (amountCase.amount); }),
               amountCase.line)
        << "the same value again writes the line again";
    EXPECT_EQ (delay.getAmount(), amountCase.amount) << "reports the value as passed";

    // Splits the delay for the checks below: 500.5 gives 500 and 0.5, and 14553.0009765625 gives
    // 14553 and 1/1024.
    const auto whole = static_cast<int> (amountCase.delayInSamples);
    const auto fraction = static_cast<float> (amountCase.delayInSamples - whole);
    juce::AudioBuffer<float> output;
    // Dry/wet is left unset, so the delayed signal comes out alone and no dry impulse shows up at
    // sample 0.
    EXPECT_EQ (debugOutputOf ([&]
                              { output = processed (delay, TestSignals::impulse (1, whole + 1000)); }),
               "")
        << "processing writes nothing";

    // Between two samples the impulse splits linearly over both.
    if (TestSignals::exactlyEqual (fraction, 0.0f))
    {
        EXPECT_EQ (TestSignals::nonZeroPositions (output, 0), std::vector<int> { whole });
        EXPECT_EQ (output.getSample (0, whole), 1.0f);
    }
    else
    {
        // The extra parentheses keep the macro from taking the comma inside the braces as an
        // argument separator.
        EXPECT_EQ (TestSignals::nonZeroPositions (output, 0), (std::vector<int> { whole, whole + 1 }));
        // The nearer sample gets the larger share: a fraction of 0.5 gives two halves, while
        // 1/1024 gives about 0.999 and 0.001.
        EXPECT_NEAR (output.getSample (0, whole), 1.0f - fraction, 1.0e-6f);
        EXPECT_NEAR (output.getSample (0, whole + 1), fraction, 1.0e-6f);
    }
}

// Floats near 14553 lie 1/1024 apart, so the product 14553.000578 rounds to 14553.0009765625 and
// prints as 14553.000977.
INSTANTIATE_TEST_SUITE_P (
    Table,
    DelayAmount,
    ::testing::Values (
        AmountCase { "HalfAt44100Hz", 44100.0, 0.5f, "22050.000000\n", 22050.0 },
        // The product in single precision; in double it would print 14553.000578.
        AmountCase { "PointThreeThreeAt44100Hz", 44100.0, 0.33f, "14553.000977\n", 14553.0009765625 },
        AmountCase { "OneAt48000Hz", 48000.0, 1.0f, "48000.000000\n", 48000.0 },
        AmountCase { "ZeroAt48000Hz", 48000.0, 0.0f, "0.000000\n", 0.0 },
        AmountCase { "HalfAt1001Hz", 1001.0, 0.5f, "500.500000\n", 500.5 },
        // The maximum is one second truncated to whole samples.
        AmountCase { "OneAt44100Point9Hz", 44100.9, 1.0f, "44100.000000\n", 44100.0 },
        AmountCase { "OneAndAHalfActsAsOne", 48000.0, 1.5f, "48000.000000\n", 48000.0 },
        AmountCase { "BelowZeroActsAsZero", 48000.0, -0.25f, "0.000000\n", 0.0 }),
    ByName {});

//==============================================================================
TEST (DelayBeforePrepare, AmountIsAppliedByTheFirstPrepareAtItsRateWithoutADebugLine)
{
    OVIXDelay delay;
    EXPECT_EQ (debugOutputOf ([&]
                              {
                                  // Writes nothing, as the delay in samples cannot be known before
                                  // a sample rate is.
                                  delay.setAmount (0.25f);
                                  delay.prepare (specFor (44100.0, 1)); }),
               "");
    EXPECT_EQ (delay.getAmount(), 0.25f);

    const auto output = processed (delay, TestSignals::impulse (1, 20000));
    // 0.25 * 44100 = 11025.
    EXPECT_EQ (TestSignals::nonZeroPositions (output, 0), std::vector<int> { 11025 });
}

TEST (DelayBeforePrepare, ResetChangesNothingAudible)
{
    OVIXDelay delay;
    delay.reset();
    delay.prepare (specFor (48000.0, 2));

    const auto input = TestSignals::noise (2, 3000);
    EXPECT_EQ (TestSignals::maxDifference (processed (delay, input), input), 0.0f);

    delay.setAmount (0.015625f); // 750 samples
    // Also drops the 3000 samples of the first pass, which would otherwise fill the 750 samples
    // that must be silent.
    delay.reset();
    EXPECT_EQ (TestSignals::maxDifference (processed (delay, input), TestSignals::delayed (input, 750.0)), 0.0f);
}

TEST (DelaySampleRateChange, LowerRateClampsTheKeptDelayToTheNewMaximumWithoutADebugLine)
{
    OVIXDelay delay;
    delay.prepare (specFor (48000.0, 1));
    delay.setAmount (1.0f); // 48000 samples
    processed (delay, TestSignals::noise (1, 2000));

    juce::AudioBuffer<float> output;
    EXPECT_EQ (debugOutputOf ([&]
                              {
                                  delay.prepare (specFor (44100.0, 1));
                                  // Two seconds at the new rate reach past sample 48000, so an
                                  // echo left at the old delay would be seen.
                                  output = processed (delay, TestSignals::impulse (1, 2 * 44100)); }),
               "");

    EXPECT_EQ (TestSignals::nonZeroPositions (output, 0), std::vector<int> { 44100 });
    // Clamping the delay leaves the reported amount alone.
    EXPECT_EQ (delay.getAmount(), 1.0f);
}

// A later prepare carries the delay over in samples and does not work it out again from the
// amount, unlike the first prepare after an early setAmount.
TEST (DelaySampleRateChange, HigherRateKeepsTheDelayInSamplesUntilTheNextSetAmount)
{
    OVIXDelay delay;
    delay.prepare (specFor (44100.0, 1));
    delay.setAmount (0.5f); // 22050 samples
    processed (delay, TestSignals::noise (1, 2000));

    EXPECT_EQ (debugOutputOf ([&]
                              { delay.prepare (specFor (96000.0, 1)); }),
               "");
    auto output = processed (delay, TestSignals::impulse (1, 96000));
    EXPECT_EQ (TestSignals::nonZeroPositions (output, 0), std::vector<int> { 22050 }) << "still 22050 samples, now less than a quarter second";

    // The same amount as before must still take effect, now as 0.5 * 96000 = 48000 samples.
    EXPECT_EQ (debugOutputOf ([&]
                              { delay.setAmount (0.5f); }),
               "48000.000000\n");
    delay.reset();
    output = processed (delay, TestSignals::impulse (1, 96000));
    EXPECT_EQ (TestSignals::nonZeroPositions (output, 0), std::vector<int> { 48000 });
}
//==============================================================================
// A NaN delay once sent the line's read position billions of samples before its buffer.
TEST (DelayUnderANonFiniteSetting, KeepsItsEchoAndSettingsAndWritesNoLine)
{
    // Infinities are ignored like NaN and not limited to the range: positive infinity does not act
    // as 1, nor negative infinity as 0.
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        OVIXDelay delay;
        delay.prepare (specFor (48000.0, 1));
        // Captured just to keep the line this valid setting writes out of the test log; the text
        // is dropped.
        debugOutputOf ([&]
                       { delay.setAmount (0.25f); });
        delay.setDryWet (1.0f);

        EXPECT_EQ (debugOutputOf ([&]
                                  {
                                      delay.setAmount (bad);
                                      delay.setDryWet (bad); }),
                   "");
        EXPECT_EQ (delay.getAmount(), 0.25f);
        EXPECT_EQ (delay.getDryWet(), 1.0f);

        // 13000 samples reach past the echo expected at 0.25 * 48000 = 12000.
        const auto output = processed (delay, TestSignals::impulse (1, 13000));
        EXPECT_EQ (TestSignals::nonZeroPositions (output, 0), std::vector<int> { 12000 });
    }
}
} // namespace
