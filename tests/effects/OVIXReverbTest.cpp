/*
 * Plays known signals through a stereo reverb and compares the output with what the two settings,
 * dry/wet and room size, predict by arithmetic. A test sets values, calls prepare, sends a buffer
 * through processed, and then inspects the returned copy. Many checks rest on the stretch before
 * the first comb echo, where the dry part stands alone, and expectSettingsHeard also reads the
 * width from the short gap between the left and right echoes. The unit keeps its tail between
 * calls, so tests that compare two responses build separate units, and the tail tests deliberately
 * reuse one.
 */
#include "OVIXReverb.h"
#include "UnitDriving.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using namespace TestSignals;

// The 512 matches the default block size of processed, so a unit prepared here is told of the
// block length it then gets. The cast is needed because an int variable may not narrow to an
// unsigned field inside braces.
juce::dsp::ProcessSpec specFor (double sampleRate, int numChannels = 2)
{
    return { sampleRate, 512, static_cast<juce::uint32> (numChannels) };
}

// JUCE's reverb is Freeverb: its shortest comb delays are 1116 samples on the left and 23 more on
// the right at 44.1 kHz, scaled with the sample rate. Before the first of them has passed, the
// output holds the dry part alone; until the second, only the left reverberation exists, so the
// right channel carries nothing but what the width sends across.
int firstLeftEcho (double sampleRate) { return static_cast<int> (sampleRate) * 1116 / 44100; }
// Multiplying before dividing keeps the fraction until the end, where it is cut off. At 44100 Hz
// the two functions give 1116 and 1139; at 96000 Hz they give 2429 and 2479.
int firstRightEcho (double sampleRate) { return static_cast<int> (sampleRate) * (1116 + 23) / 44100; }

// The buffer comes in by value, so the caller's input stays intact for comparison with the result.
// The unit comes in by reference and carries its tail and gains from one call to the next.
juce::AudioBuffer<float> processed (OVIXReverb& unit, juce::AudioBuffer<float> buffer, int blockSize = 512)
{
    processInBlocks (unit, buffer, blockSize);
    return buffer;
}

// The right input stays silent, so whatever appears on the right has come across from the left
// reverberation and cannot be a dry sample.
juce::AudioBuffer<float> leftImpulse (int numSamples)
{
    auto buffer = silence (2, numSamples);
    buffer.setSample (0, 0, 1.0f);
    return buffer;
}

/** Whether every channel holds only zeros from start up to (not including) end, or to the end. */
bool allZero (const juce::AudioBuffer<float>& buffer, int start = 0, int end = -1)
{
    // The negative default stands for the buffer's own length, which a default argument cannot
    // refer to. An empty range counts as all zero.
    if (end < 0)
        end = buffer.getNumSamples();

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = start; i < end; ++i)
            if (! TestSignals::exactlyEqual (buffer.getSample (channel, i), 0.0f))
                return false;
    return true;
}

/** Checks what a stereo impulse response shows of the two settings: the dry gain 2 * (1 - dryWet)
    up to the first echo, and the share of the left reverberation that the width sends to the
    right, (1 - width) / (1 + width) with width = roomSize / 2, until the right one starts.
*/
void expectSettingsHeard (OVIXReverb& unit, double sampleRate, float dryWet, float roomSize)
{
    // The unit must come straight from prepare, since an older tail or a gain still gliding would
    // spoil the zeros and the first sample. It also needs a dry/wet above 0, or there is no echo
    // to measure.
    const auto response = processed (unit, leftImpulse (firstRightEcho (sampleRate) + 1));
    const auto context = "at " + std::to_string (juce::roundToInt (sampleRate)) + " Hz";

    // The impulse has height 1, so the first sample is the dry gain itself: a dry/wet of 0.3 gives
    // 2 * 0.7 = 1.4.
    EXPECT_FLOAT_EQ (response.getSample (0, 0), 2.0f * (1.0f - dryWet)) << context;
    // The left channel is checked from sample 1 because its sample 0 holds the dry impulse. The
    // right channel got no impulse and must be zero from sample 0 on.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = channel == 0 ? 1 : 0; i < firstLeftEcho (sampleRate); ++i)
            ASSERT_EQ (response.getSample (channel, i), 0.0f) << "channel " << channel << ", sample " << i << " " << context;

    // The left bank reaches its own side in proportion to 1 + width and the other side in
    // proportion to 1 - width, so the level of the echo cancels out of the ratio. A room size of
    // 0.5 gives a width of 0.25 and a share of 0.75 / 1.25 = 0.6.
    const auto width = roomSize / 2.0f;
    const auto expectedShare = (1.0f - width) / (1.0f + width);
    int heard = 0;
    for (int i = firstLeftEcho (sampleRate); i < firstRightEcho (sampleRate); ++i)
    {
        const auto left = response.getSample (0, i);
        // One impulse need not fill the whole gap with echo, and a zero on the left would mean
        // dividing by zero. The count of samples used is kept because a silent reverb would
        // otherwise skip them all and pass.
        if (! TestSignals::exactlyEqual (left, 0.0f))
        {
            ++heard;
            EXPECT_NEAR (response.getSample (1, i) / left, expectedShare, 1.0e-5f) << "sample " << i << " " << context;
        }
    }
    EXPECT_GT (heard, 0) << "the first echo reaches the left channel " << context;
}

//==============================================================================
TEST (ReverbTest, NewUnitDoublesItsInputAndAddsNoReverberation)
{
    // With the dry/wet at 0 the dry gain is 2 * (1 - 0) = 2. Doubling a float is exact, so the
    // samples can be compared without tolerance, and a second of noise runs far past the first
    // echo, where a leak of reverberation would show.
    OVIXReverb unit;
    EXPECT_EQ (unit.getDryWet(), 0.0f);
    EXPECT_EQ (unit.getRoomSize(), 0.0f);

    unit.prepare (specFor (44100.0));
    const auto input = noise (2, 44100);
    const auto output = processed (unit, input);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (channel, i), 2.0f * input.getSample (channel, i)) << "channel " << channel << ", sample " << i;
}

//==============================================================================
class ReverbDryWet : public ::testing::TestWithParam<float>
{
};

// The input is exactly as long as the wait for the first echo, so no reverberation can reach the
// output whatever the setting. The room size plays no part here and stays at its initial value.
TEST_P (ReverbDryWet, DryPartLeavesAtTwiceOneMinusTheDryWet)
{
    const auto dryWet = GetParam();
    OVIXReverb unit;
    unit.setDryWet (dryWet);
    unit.prepare (specFor (44100.0));

    const auto input = noise (2, firstLeftEcho (44100.0));
    const auto output = processed (unit, input);

    const auto dryGain = 2.0f * (1.0f - dryWet);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_FLOAT_EQ (output.getSample (channel, i), dryGain * input.getSample (channel, i)) << "channel " << channel << ", sample " << i;
}

TEST_P (ReverbDryWet, WetPartGrowsInProportionToTheDryWet)
{
    // At full wet the output is the reverberation alone; any other setting adds its own dry part
    // to that reverberation scaled by the dry/wet.
    const auto dryWet = GetParam();
    const auto input = noise (2, 44100);

    OVIXReverb fullyWet;
    fullyWet.setDryWet (1.0f);
    fullyWet.setRoomSize (0.5f);
    fullyWet.prepare (specFor (44100.0));
    const auto reverberation = processed (fullyWet, input);
    // If the reference were silent, the comparison below would test the dry part alone, so the
    // test stops here.
    ASSERT_GT (rms (reverberation, 0, firstLeftEcho (44100.0)), 0.01) << "the reverberation is there";

    OVIXReverb unit;
    unit.setDryWet (dryWet);
    unit.setRoomSize (0.5f);
    unit.prepare (specFor (44100.0));
    const auto output = processed (unit, input);

    // Keeping the worst deviation over both channels gives one failure message instead of
    // thousands. The prediction is worked out in double so that its own rounding stays well below
    // the limit.
    double largest = 0.0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto dry = 2.0 * (1.0 - dryWet) * input.getSample (channel, i);
            const auto wet = static_cast<double> (dryWet) * reverberation.getSample (channel, i);
            largest = juce::jmax (largest, std::abs (output.getSample (channel, i) - (dry + wet)));
        }
    EXPECT_LT (largest, 1.0e-5);
}

// GoogleTest accepts no decimal point in a test name, so the value is written as a whole
// percentage: 0.3 becomes DryWet30Percent.
INSTANTIATE_TEST_SUITE_P (ZeroToOne,
                          ReverbDryWet,
                          ::testing::Values (0.0f, 0.3f, 0.5f, 1.0f),
                          [] (const auto& testInfo)
                          { return "DryWet" + std::to_string (juce::roundToInt (testInfo.param * 100.0f)) + "Percent"; });

//==============================================================================
TEST (ReverbTest, RoomSizeZeroAtFullWetGivesBothChannelsTheSameSamples)
{
    // The room size is left at 0, which makes the width 0 and the cross-feed share 1 / 1, so both
    // sides receive the two reverberations in equal parts.
    OVIXReverb unit;
    unit.setDryWet (1.0f);
    unit.prepare (specFor (44100.0));

    // Different noise on each side: any dry leak or unequal crossfeed would tell them apart.
    const auto output = processed (unit, noise (2, 44100));

    // Two silent channels would also be equal, so the output must first be shown to carry sound.
    ASSERT_GT (rms (output, 0), 0.01);
    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), output.getSample (1, i)) << "sample " << i;
}

class ReverbRoomSize : public ::testing::TestWithParam<float>
{
};

// At full wet the first sample must be 0, and the three room sizes 0, 0.5 and 1 call for shares of
// 1, 0.6 and one third.
TEST_P (ReverbRoomSize, WidthIsHalfTheRoomSize)
{
    OVIXReverb unit;
    unit.setDryWet (1.0f);
    unit.setRoomSize (GetParam());
    unit.prepare (specFor (44100.0));
    expectSettingsHeard (unit, 44100.0, 1.0f, GetParam());
}

INSTANTIATE_TEST_SUITE_P (ZeroToOne,
                          ReverbRoomSize,
                          ::testing::Values (0.0f, 0.5f, 1.0f),
                          [] (const auto& testInfo)
                          { return "RoomSize" + std::to_string (juce::roundToInt (testInfo.param * 100.0f)) + "Percent"; });

TEST (ReverbTest, SmallestRoomStillRingsAndTheLargestRingsFarLonger)
{
    // A new unit for each room size keeps the first response's tail out of the second. The impulse
    // buffer lasts one second, which leaves half a second of tail to measure from sample 22050.
    auto impulseResponse = [] (float roomSize)
    {
        OVIXReverb unit;
        unit.setDryWet (1.0f);
        unit.setRoomSize (roomSize);
        unit.prepare (specFor (44100.0));
        return processed (unit, impulse (2, 44100));
    };

    const auto small = impulseResponse (0.0f);
    const auto large = impulseResponse (1.0f);

    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_GT (rms (small, channel, firstLeftEcho (44100.0)), 1.0e-4) << "a room size of 0 still leaves a tail on channel " << channel;
        // A factor of 100 in level is 40 dB. The small room may have died away completely by then;
        // the large one must still be sounding.
        EXPECT_GT (rms (large, channel, 22050), 100.0 * rms (small, channel, 22050)) << "half a second after the impulse, channel " << channel;
    }
}

//==============================================================================
TEST (ReverbTest, GettersReturnTheLastValuesSetWhateverElseChanges)
{
    // The comparisons are exact, so a getter that worked its value back from a gain and lost a bit
    // to rounding would fail. Processing and reset come between setting and reading to show that
    // neither disturbs the values.
    OVIXReverb unit;
    unit.setDryWet (0.3f);
    unit.setRoomSize (0.8f);
    EXPECT_EQ (unit.getDryWet(), 0.3f);
    EXPECT_EQ (unit.getRoomSize(), 0.8f);

    unit.prepare (specFor (48000.0));
    processed (unit, noise (2, 1024));
    unit.reset();
    EXPECT_EQ (unit.getDryWet(), 0.3f);
    EXPECT_EQ (unit.getRoomSize(), 0.8f);

    unit.setRoomSize (0.1f);
    EXPECT_EQ (unit.getDryWet(), 0.3f) << "a room size leaves the dry/wet alone";
    unit.setDryWet (0.9f);
    EXPECT_EQ (unit.getRoomSize(), 0.1f) << "a dry/wet leaves the room size alone";
}

TEST (ReverbTest, SettingsMadeBeforePrepareHoldAfterItAndAfterAnotherPrepare)
{
    OVIXReverb unit;
    unit.setDryWet (0.3f);
    unit.setRoomSize (0.8f);

    // The setters are not called again inside the loop, so the second pass depends on prepare
    // carrying the settings over to 96000 Hz. It must also drop the tail of the first pass, or the
    // zeros before the echo would not hold.
    for (const auto sampleRate : { 44100.0, 96000.0 })
    {
        unit.prepare (specFor (sampleRate));
        EXPECT_EQ (unit.getDryWet(), 0.3f);
        EXPECT_EQ (unit.getRoomSize(), 0.8f);
        expectSettingsHeard (unit, sampleRate, 0.3f, 0.8f);
    }
}

TEST (ReverbTest, DryWetChangeGlidesOverTenMillisecondsFromTheNextBlock)
{
    constexpr double sampleRate = 44100.0;
    OVIXReverb unit;
    unit.prepare (specFor (sampleRate));
    // Playing a block first puts the unit in a running state at the old gain. Straight after
    // prepare a setting applies from the first sample, as the tests above expect, and there would
    // be no glide to see.
    processed (unit, silence (2, 512));

    unit.setDryWet (0.5f);
    const auto input = noise (2, 1024);
    // Blocks of 256 make the 441-sample glide cross a block border, so it must carry on in the
    // second block without starting again.
    const auto output = processed (unit, input, 256);

    // The dry gain runs in a straight line from 2 to 1 over 441 samples. The reverberation of the
    // new input arrives only after the first echo, beyond this block.
    constexpr int glide = 441;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            // The gain takes its first step before the first sample: sample 0 has 2 - 1/441, about
            // 1.9977, and sample 440 reaches 1 exactly.
            const auto dryGain = i < glide ? 2.0 - (i + 1.0) / glide : 1.0;
            ASSERT_NEAR (output.getSample (channel, i), dryGain * input.getSample (channel, i), 1.0e-5) << "channel " << channel << ", sample " << i;
        }
}

//==============================================================================
enum class TailClearing
{
    reset,
    prepareAtTheSameRate,
    prepareAtAnotherRate
};

class ReverbTailClearing : public ::testing::TestWithParam<TailClearing>
{
};

TEST_P (ReverbTailClearing, SilenceRightAfterwardsComesOutSilent)
{
    OVIXReverb unit;
    unit.setDryWet (1.0f);
    unit.setRoomSize (1.0f);
    unit.prepare (specFor (44100.0));
    // Half a second of noise in the largest room, heard fully wet, fills the delay lines with a
    // long tail. WithoutResetTheTailRingsOnIntoSilence plays the same signal and shows that the
    // tail would be heard if nothing cleared it.
    processed (unit, noise (2, 22050));

    switch (GetParam())
    {
        case TailClearing::reset:
            unit.reset();
            break;
        case TailClearing::prepareAtTheSameRate:
            unit.prepare (specFor (44100.0));
            break;
        case TailClearing::prepareAtAnotherRate:
            unit.prepare (specFor (48000.0));
            break;
    }

    EXPECT_TRUE (allZero (processed (unit, silence (2, 44100))));
}

INSTANTIATE_TEST_SUITE_P (ResetAndPrepare,
                          ReverbTailClearing,
                          ::testing::Values (TailClearing::reset, TailClearing::prepareAtTheSameRate, TailClearing::prepareAtAnotherRate),
                          [] (const auto& testInfo)
                          {
                              switch (testInfo.param)
                              {
                                  case TailClearing::reset:
                                      return std::string ("Reset");
                                  case TailClearing::prepareAtTheSameRate:
                                      return std::string ("PrepareAtTheSameRate");
                                  case TailClearing::prepareAtAnotherRate:
                                      return std::string ("PrepareAtAnotherRate");
                              }
                              // The listed values all return inside the switch; this line gives
                              // the lambda a result on its remaining path. The names are wrapped
                              // in std::string so that every return has the same type.
                              return std::string();
                          });

TEST (ReverbTest, WithoutResetTheTailRingsOnIntoSilence)
{
    OVIXReverb unit;
    unit.setDryWet (1.0f);
    unit.setRoomSize (1.0f);
    unit.prepare (specFor (44100.0));
    processed (unit, noise (2, 22050));

    // Both buffers pass through the same unit with nothing in between, so any sound here comes
    // from what it remembers of the noise.
    const auto tail = processed (unit, silence (2, 44100));
    EXPECT_GT (rms (tail, 0), 1.0e-3);
    EXPECT_GT (rms (tail, 1), 1.0e-3);
}

//==============================================================================
TEST (ReverbTest, ChannelsFromTheThirdOnAreLeftAlone)
{
    const auto input = noise (4, 22050);

    OVIXReverb unit;
    unit.setDryWet (0.5f);
    unit.setRoomSize (0.5f);
    unit.prepare (specFor (44100.0, 4));
    const auto output = processed (unit, input);

    // A second unit, prepared for two channels and fed the same first pair, serves as the
    // reference. Exact equality shows that the extra channels neither feed the reverberation nor
    // alter it.
    OVIXReverb stereo;
    stereo.setDryWet (0.5f);
    stereo.setRoomSize (0.5f);
    stereo.prepare (specFor (44100.0, 2));
    juce::AudioBuffer<float> pair (2, input.getNumSamples());
    for (int channel = 0; channel < 2; ++channel)
        pair.copyFrom (channel, 0, input, channel, 0, input.getNumSamples());
    const auto expectedPair = processed (stereo, pair);

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_EQ (output.getSample (channel, i), expectedPair.getSample (channel, i)) << "channel " << channel << ", sample " << i;
        for (int channel = 2; channel < 4; ++channel)
            ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i)) << "channel " << channel << ", sample " << i;
    }
}

TEST (ReverbTest, MonoBlockIsProcessedInPlaceAndNothingBeyondIt)
{
    // The block is channel 0 of a stereo buffer, less a margin at each end.
    constexpr double sampleRate = 44100.0;
    constexpr int margin = 100;
    // Twice the wait for the first echo, 2232 samples, gives one half that holds the dry part
    // alone and one half where reverberation may appear.
    const int length = 2 * firstLeftEcho (sampleRate);

    for (const auto dryWet : { 0.0f, 1.0f })
    {
        OVIXReverb unit;
        unit.setDryWet (dryWet);
        unit.prepare (specFor (sampleRate, 1));

        const auto input = noise (2, length + 2 * margin);
        auto output = input;
        // The block is a view into output and owns no samples, so process writes straight into
        // that buffer. Input keeps the original for comparing the margins and the second channel.
        auto block = juce::dsp::AudioBlock<float> (output).getSingleChannelBlock (0).getSubBlock (margin, static_cast<size_t> (length));
        unit.process (juce::dsp::ProcessContextReplacing<float> (block));

        const auto context = "dry/wet " + std::to_string (dryWet);
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            ASSERT_EQ (output.getSample (1, i), input.getSample (1, i)) << "channel 1, sample " << i << ", " << context;
            if (i < margin || i >= margin + length)
            {
                ASSERT_EQ (output.getSample (0, i), input.getSample (0, i)) << "outside the block, sample " << i << ", " << context;
            }
        }

        // The dry rule holds as for a stereo block; the reverberation follows after the first echo.
        for (int i = 0; i < firstLeftEcho (sampleRate); ++i)
            ASSERT_FLOAT_EQ (output.getSample (0, margin + i), 2.0f * (1.0f - dryWet) * input.getSample (0, margin + i)) << "sample " << i << " of the block, " << context;

        // Taking away the predicted dry part leaves the reverberation. At a dry/wet of 0 that is
        // the doubled input minus itself, so the sum must be exactly 0; at 1 the dry part is 0 and
        // the whole output counts.
        double wetEnergy = 0.0;
        for (int i = firstLeftEcho (sampleRate); i < length; ++i)
        {
            const auto wet = output.getSample (0, margin + i) - 2.0f * (1.0f - dryWet) * input.getSample (0, margin + i);
            wetEnergy += static_cast<double> (wet) * wet;
        }
        if (dryWet > 0.0f)
            EXPECT_GT (wetEnergy, 1.0e-3) << context;
        else
            EXPECT_EQ (wetEnergy, 0.0) << context;
    }
}
} // namespace
