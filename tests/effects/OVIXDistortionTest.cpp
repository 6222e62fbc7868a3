/*
 * Checks a tanh waveshaper whose output should be (1 - mix) * x + mix * tanh (drive * x), with mix
 * limited to 0..1 and drive used as given. Single values go through shape and longer noise buffers
 * through processInBlocks. Processing overwrites its buffer, so tests that need the input
 * afterwards keep a copy to work out what they expect. A unit gives silence until it is prepared,
 * and its settings outlast reset and further prepares.
 */
#include "OVIXDistortion.h"
#include "UnitDriving.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace
{
using namespace TestSignals;

const juce::dsp::ProcessSpec stereoSpec { 44100.0, 512, 2 };

/** Runs one sample, and its negative beside it, through the unit and returns the first result. */
float shape (OVIXDistortion& unit, float x, float* negativeResult = nullptr)
{
    // The two values are consecutive samples of one channel, not two channels: the block is built
    // with 1 channel and 2 samples. It refers to this array without owning it, so the results are
    // read back from here.
    float samples[] { x, -x };
    float* channels[] { samples };
    juce::dsp::AudioBlock<float> block (channels, 1, 2);
    unit.process (juce::dsp::ProcessContextReplacing<float> (block));

    if (negativeResult != nullptr)
        *negativeResult = samples[1];

    return samples[0];
}

//==============================================================================
struct ShapingCase
{
    std::string name;
    float drive, mix, input, expected;
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShapingCase. It makes a failing case readable where the default would print raw bytes.
void PrintTo (const ShapingCase& c, std::ostream* stream)
{
    *stream << c.name << " (drive " << c.drive << ", mix " << c.mix << ", input " << c.input << ")";
}

class DistortionShaping : public ::testing::TestWithParam<ShapingCase>
{
};

TEST_P (DistortionShaping, BlendsTheDrivenTanhWithTheDrySampleByTheMix)
{
    const auto& c = GetParam();
    OVIXDistortion unit;
    unit.prepare (stereoSpec);
    unit.setDrive (c.drive);
    unit.setMix (c.mix);

    float negative = 0.0f;
    // HalfWetAtDrive2 shows the sum: half of the dry 0.5 is 0.25, and the other half is 0.5 * tanh
    // (2 * 0.5). The comparison allows a few units in the last place, as the unit may round in
    // another order.
    EXPECT_FLOAT_EQ (shape (unit, c.input, &negative), c.expected);
    EXPECT_FLOAT_EQ (negative, -c.expected) << "the shaping is odd";
}

INSTANTIATE_TEST_SUITE_P (
    DriveMixAndInput,
    DistortionShaping,
    ::testing::Values (
        // Mix 0 passes every sample unchanged, whatever the drive.
        ShapingCase { "DryAtDrive1", 1.0f, 0.0f, 0.5f, 0.5f },
        ShapingCase { "DryAtDrive15", 15.0f, 0.0f, 0.9f, 0.9f },
        ShapingCase { "DryAtDrive100", 100.0f, 0.0f, 0.25f, 0.25f },
        // Mix 1 leaves the shaped sample alone.
        ShapingCase { "WetAtDrive1", 1.0f, 1.0f, 0.5f, std::tanh (0.5f) },
        ShapingCase { "WetAtDrive2", 2.0f, 1.0f, 0.2f, std::tanh (0.4f) },
        ShapingCase { "HalfWetAtDrive2", 2.0f, 0.5f, 0.5f, 0.25f + 0.5f * std::tanh (1.0f) },
        ShapingCase { "QuarterWetAtDrive4", 4.0f, 0.25f, 0.3f, 0.75f * 0.3f + 0.25f * std::tanh (1.2f) },
        // Small samples pass almost unchanged at the lowest drive.
        ShapingCase { "TinySampleAtDrive1", 1.0f, 0.7f, 0.001f, 0.3f * 0.001f + 0.7f * std::tanh (0.001f) },
        ShapingCase { "WetAtDrive15", 15.0f, 1.0f, 0.1f, std::tanh (1.5f) },
        // Drives outside the parameter's range are used as they are.
        ShapingCase { "WetAtDrive0IsSilent", 0.0f, 1.0f, 0.8f, 0.0f },
        ShapingCase { "DriveZeroLeavesTheDryShare", 0.0f, 0.25f, 0.8f, 0.75f * 0.8f },
        ShapingCase { "NegativeDriveInvertsTheShapedPart", -2.0f, 1.0f, 0.3f, -std::tanh (0.6f) },
        ShapingCase { "DriveAbove15ShapesHarder", 40.0f, 1.0f, 0.01f, std::tanh (0.4f) },
        // Mixes outside 0..1 act as the nearer end.
        ShapingCase { "MixBelowZeroActsAsDry", 2.0f, -0.5f, 0.5f, 0.5f },
        ShapingCase { "MixAboveOneActsAsWet", 2.0f, 1.7f, 0.5f, std::tanh (1.0f) }),
    [] (const auto& testInfo)
    { return testInfo.param.name; });

//==============================================================================
TEST (DistortionTest, NewUnitShapesFullyAtDriveOne)
{
    // Neither setDrive nor setMix is called, so this pins the defaults, drive 1 and mix 1: each
    // sample must come out as its plain tanh.
    OVIXDistortion unit;
    unit.prepare (stereoSpec);

    const auto input = noise (2, 1024, 0.9f);
    auto output = input;
    processInBlocks (unit, output, 256);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_FLOAT_EQ (output.getSample (channel, i), std::tanh (input.getSample (channel, i))) << "channel " << channel << ", sample " << i;
}

TEST (DistortionTest, HighestDriveTakesEveryLoudSampleToTheRails)
{
    OVIXDistortion unit;
    unit.prepare (stereoSpec);
    unit.setDrive (15.0f);

    // The steps of 0.125 are exact in binary, so the loop does reach 4.0. The smallest input is
    // the hardest case: 15 * 0.5 = 7.5, and tanh (7.5) is about 6e-7 short of 1, just inside the
    // tolerance. A start much below 0.5 would fail.
    for (float x = 0.5f; x <= 4.0f; x += 0.125f)
    {
        float negative = 0.0f;
        EXPECT_NEAR (shape (unit, x, &negative), 1.0f, 1.0e-6f) << "input " << x;
        EXPECT_NEAR (negative, -1.0f, 1.0e-6f) << "input " << -x;
    }
}

TEST (DistortionTest, BlocksBeforeTheFirstPrepareComeOutSilent)
{
    OVIXDistortion unit;
    unit.setDrive (3.0f);
    // At mix 0.5 a unit that merely skipped the shaping would still let dry signal through, so the
    // exact zeros below require the whole block to be cleared.
    unit.setMix (0.5f);

    auto output = noise (2, 512);
    processInBlocks (unit, output, 128);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (channel, i), 0.0f) << "channel " << channel << ", sample " << i;
}

TEST (DistortionTest, ResetAndAnotherPrepareKeepDriveAndMix)
{
    const auto expected = 0.25f + 0.5f * std::tanh (1.0f);

    OVIXDistortion unit;
    unit.prepare (stereoSpec);
    unit.setDrive (2.0f);
    unit.setMix (0.5f);
    // An ASSERT, because the checks after reset and prepare mean nothing if the settings did not
    // take effect in the first place.
    ASSERT_FLOAT_EQ (shape (unit, 0.5f), expected);

    unit.reset();
    EXPECT_FLOAT_EQ (shape (unit, 0.5f), expected) << "after reset";

    unit.prepare (stereoSpec);
    EXPECT_FLOAT_EQ (shape (unit, 0.5f), expected) << "after a second prepare with the same spec";

    // Changes rate, block size and channel count together. The curve depends on none of them, so
    // the result must stay at about 0.631.
    unit.prepare ({ 96000.0, 64, 1 });
    EXPECT_FLOAT_EQ (shape (unit, 0.5f), expected) << "after a prepare with another spec";
}

TEST (DistortionTest, NewSettingsApplyInFullFromTheNextBlock)
{
    OVIXDistortion unit;
    unit.prepare (stereoSpec);
    unit.setMix (0.0f);

    const auto input = noise (1, 256, 0.8f);
    auto output = input;
    // Runs the unit at mix 0 first, so that a mixer gliding to the new settings would have a dry
    // state to start from and would show in the samples that follow.
    processInBlocks (unit, output, 128);

    unit.setDrive (5.0f);
    unit.setMix (1.0f);
    // The first run wrote into output, so it is filled again from the untouched input.
    output = input;
    processInBlocks (unit, output, 128);

    // Checked from sample 0 of the next block: a ramp on drive or mix would fail within the first
    // samples.
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_FLOAT_EQ (output.getSample (0, i), std::tanh (5.0f * input.getSample (0, i))) << "sample " << i;
}

//==============================================================================
class DistortionChannels : public ::testing::TestWithParam<int>
{
};

TEST_P (DistortionChannels, ShapesEveryChannelOfTheBlockAndNothingOutsideIt)
{
    // The block is a window into a larger buffer: one channel and a few samples of margin on
    // each side, which must come back exactly as they went in.
    const int numChannels = GetParam();
    constexpr int margin = 7;
    constexpr int length = 100;

    OVIXDistortion unit;
    unit.prepare ({ 48000.0, length, static_cast<juce::uint32> (numChannels) });
    unit.setDrive (3.0f);
    unit.setMix (0.6f);

    // The extra channel is channel 0, so the block covers channels 1 to numChannels. In time it
    // covers samples 7 to 106 of 114.
    const auto input = noise (numChannels + 1, length + 2 * margin, 0.9f);
    auto output = input;
    auto block = juce::dsp::AudioBlock<float> (output)
                     .getSubsetChannelBlock (1, static_cast<size_t> (numChannels))
                     .getSubBlock (margin, length);
    // The block is a view of output, so the unit writes straight into that buffer. One that
    // ignored the block's offset or length would change the margins.
    unit.process (juce::dsp::ProcessContextReplacing<float> (block));

    for (int channel = 0; channel <= numChannels; ++channel)
    {
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto x = input.getSample (channel, i);
            const auto inside = channel >= 1 && i >= margin && i < margin + length;
            // Inside the window, mix 0.6 leaves 0.4 of the dry sample beside 0.6 of the shaped
            // one; outside it the input must come back.
            const auto expected = inside ? 0.4f * x + 0.6f * std::tanh (3.0f * x) : x;
            ASSERT_FLOAT_EQ (output.getSample (channel, i), expected) << "channel " << channel << ", sample " << i << (inside ? "" : " (outside the block)");
        }
    }
}

INSTANTIATE_TEST_SUITE_P (MonoStereoAndWider,
                          DistortionChannels,
                          ::testing::Values (1, 2, 6),
                          [] (const auto& testInfo)
                          { return std::to_string (testInfo.param) + "Channels"; });
} // namespace
