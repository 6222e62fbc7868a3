/*
 * Feeds the processor non-finite and huge samples, non-finite parameter values and a layout it was
 * not prepared for, and checks that its output stays finite. The sample and parameter tests are
 * table-driven: each combines a table of bad values with the channel layouts or with the parameter
 * table. They drive the processor directly through the fixture, setting layout and parameters
 * before preparing it and then running audio in blocks. Many units keep past samples, so the
 * sample test goes on long after the bad block to see whether the damage lingers.
 */
#include "ProcessorFixture.h"
#include "TestNaming.h"
#include "TestSignals.h"

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <tuple>

namespace
{
using TestNaming::operator<<;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr auto infinity = std::numeric_limits<float>::infinity();
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();

struct Channels
{
    // Becomes part of a GoogleTest name, so it must hold only letters, digits or underscores.
    const char* name;
    juce::AudioChannelSet set;
};

const Channels layouts[] = {
    { "Mono", juce::AudioChannelSet::mono() },
    { "Stereo", juce::AudioChannelSet::stereo() },
};

/** Settings under which every unit with memory holds on to what it is fed. */
void useEveryUnitsMemory (const std::function<void (const char*, float)>& setPlain)
{
    // Values are in each parameter's own units. The mixes stay below fully wet, so dry and
    // processed signal both contribute to the output.
    setPlain (ParameterIDs::eqLowBandGain, 12.0f);
    setPlain (ParameterIDs::eqHighBandGain, -12.0f);
    setPlain (ParameterIDs::distortionMix, 0.3f);
    setPlain (ParameterIDs::chorusDryWet, 0.5f);
    setPlain (ParameterIDs::chorusAmount, 0.5f);
    setPlain (ParameterIDs::delayDryWet, 0.5f);
    setPlain (ParameterIDs::delayAmount, 0.1f);
    setPlain (ParameterIDs::reverbRoomSize, 0.8f);
    setPlain (ParameterIDs::reverbDryWet, 0.5f);
}

//==============================================================================
struct BadSamples
{
    const char* name;
    float value;
    // True fills every sample of the block; false replaces only the sample at index 100.
    bool wholeBlock;
};

// The finite rows matter too: doubling the largest float, for example, already overflows to
// infinity, so checking the input alone for NaN and infinity would not cover them.
const BadSamples badSamples[] = {
    { "OneNaN", notANumber, false },
    { "OnePlusInfinity", infinity, false },
    { "OneMinusInfinity", -infinity, false },
    { "ABlockOfNaN", notANumber, true },
    { "OneHuge", 1.0e30f, false },
    { "ABlockOfTheLargest", std::numeric_limits<float>::max(), true },
    { "ABlockOfTheMostNegative", std::numeric_limits<float>::lowest(), true },
};

std::string hostileSamplesRowName (const testing::TestParamInfo<std::tuple<BadSamples, Channels, bool>>& testInfo)
{
    // The first row in mono with memory gives OneNaNMonoWithMemory. GoogleTest needs each name to
    // be unique within the suite.
    const auto& [bad, channels, withMemory] = testInfo.param;
    return std::string (bad.name) + channels.name + (withMemory ? "WithMemory" : "AtDefaults");
}

class HostileSamples : public ProcessorFixture,
                       public ::testing::WithParamInterface<std::tuple<BadSamples, Channels, bool>>
{
};

// A NaN once stayed in the EQ's and the reverb's memories and turned every later block into NaN.
TEST_P (HostileSamples, LeaveEveryLaterBlockFiniteAndAudible)
{
    const auto& [bad, channels, withMemory] = GetParam();
    // Must come before prepare, so that the processor is prepared for the channel count under
    // test.
    useLayout (channels.set);
    // Keeps what is written to stderr during the run out of the test log. GoogleTest allows one
    // capture at a time, so the matching GetCapturedStderr must be reached before another starts.
    testing::internal::CaptureStderr();
    if (withMemory)
        useEveryUnitsMemory ([this] (const char* id, float plain)
                             { setPlain (id, plain); });
    prepare (sampleRate, blockSize);

    const auto numChannels = channels.set.size();
    // Half a second of ordinary signal fills the units' memories before the bad block arrives.
    auto before = TestSignals::sine (numChannels, 24000, 440.0, sampleRate, 0.25f);
    run (before, blockSize);

    auto badBlock = TestSignals::sine (numChannels, blockSize, 440.0, sampleRate, 0.25f);
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = bad.wholeBlock ? 0 : 100; i < (bad.wholeBlock ? blockSize : 101); ++i)
            badBlock.setSample (channel, i, bad.value);
    // Processing is in place, so from here badBlock holds the output, and the finite check below
    // applies to that.
    run (badBlock, blockSize);

    // Two seconds, so anything left in a delay, filter or reverb has time to come back out.
    auto after = TestSignals::sine (numChannels, 96000, 440.0, sampleRate, 0.25f);
    run (after, blockSize);
    testing::internal::GetCapturedStderr();

    EXPECT_TRUE (TestSignals::allFinite (badBlock));
    EXPECT_TRUE (TestSignals::allFinite (after));
    // Finite output could still be silence. A sine of amplitude 0.25 has an RMS of about 0.177, so
    // 0.05 tolerates the units' level changes but not a muted processor.
    for (int channel = 0; channel < numChannels; ++channel)
        EXPECT_GT (TestSignals::rms (after, channel, 48000), 0.05) << "channel " << channel;
}

// Seven rows, two layouts and two memory settings make 28 tests.
INSTANTIATE_TEST_SUITE_P (Table,
                          HostileSamples,
                          ::testing::Combine (::testing::ValuesIn (badSamples),
                                              ::testing::ValuesIn (layouts),
                                              ::testing::Bool()),
                          hostileSamplesRowName);

//==============================================================================
struct BadValue
{
    const char* name;
    float normalised;
    float expected; // normalised; negative: where it was before
};

const BadValue badValues[] = {
    { "NaN", notANumber, -1.0f },
    { "PlusInfinity", infinity, 1.0f },
    { "MinusInfinity", -infinity, 0.0f },
};

std::string hostileParameterRowName (const testing::TestParamInfo<std::tuple<ParameterDefinition, BadValue>>& testInfo)
{
    const auto& [definition, bad] = testInfo.param;
    return std::string (definition.id) + bad.name;
}

class HostileParameterValue : public ProcessorFixture,
                              public ::testing::WithParamInterface<std::tuple<ParameterDefinition, BadValue>>
{
};

// JUCE's VST3 client hands a host's value on as it comes; its ranges clamp infinities but not NaN.
TEST_P (HostileParameterValue, LeavesNaNOutAndClampsInfinitiesToTheEnds)
{
    const auto& [definition, bad] = GetParam();
    testing::internal::CaptureStderr();
    useEveryUnitsMemory ([this] (const char* id, float plain)
                         { setPlain (id, plain); });
    // A start away from both ends tells the outcomes apart: a kept value cannot be mistaken for
    // one clamped to 0 or 1.
    setNormalised (definition.id, 0.37f);
    // Read back rather than assumed to be 0.37, since a parameter's range may snap it to a step.
    const auto before = parameter (definition.id).getValue();
    prepare (sampleRate, blockSize);

    setNormalised (definition.id, bad.normalised);
    // The NaN row's -1 selects the earlier value, while plus infinity expects 1 and minus infinity
    // 0.
    const auto expected = bad.expected < 0.0f ? before : bad.expected;
    EXPECT_EQ (parameter (definition.id).getValue(), expected);
    // The raw value in the parameter's own units must agree with the normalised one, or the
    // control and the value tree would have drifted apart.
    EXPECT_EQ (plainValue (definition.id), parameter (definition.id).convertFrom0to1 (expected));

    auto buffer = TestSignals::noise (2, 48000);
    run (buffer, blockSize);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE (TestSignals::allFinite (buffer));
}

INSTANTIATE_TEST_SUITE_P (EveryParameter,
                          HostileParameterValue,
                          ::testing::Combine (::testing::ValuesIn (parameterTable), ::testing::ValuesIn (badValues)),
                          hostileParameterRowName);

//==============================================================================
class ProcessorLayout : public ProcessorFixture
{
};

// JUCE's VST3 client changes a layout only between activations, but other wrappers need not.
TEST_F (ProcessorLayout, AWiderLayoutWithoutANewPrepareRunsOnlyThePreparedChannels)
{
    useLayout (juce::AudioChannelSet::mono());
    prepare (sampleRate, blockSize);
    // Widens to stereo with no second prepare, leaving channel 1 without preparation.
    useLayout (juce::AudioChannelSet::stereo());

    const auto input = TestSignals::noise (2, 4 * blockSize);
    auto buffer = input;
    run (buffer, blockSize);

    EXPECT_TRUE (TestSignals::allFinite (buffer));

    int changed = 0;
    // Compares bits rather than values: with ==, 0.0 and -0.0 would count as equal, and a changed
    // sign of zero would go unnoticed.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        changed += std::memcmp (buffer.getReadPointer (1) + i, input.getReadPointer (1) + i, sizeof (float)) != 0 ? 1 : 0;
    EXPECT_EQ (changed, 0) << "the channel the units were not prepared for passes as it came";
}
} // namespace
