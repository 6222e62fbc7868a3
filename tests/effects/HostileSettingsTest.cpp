/*
 * Hands non-finite and enormous settings to every setter of every catalogued unit, then listens to
 * the result. A fixture builds two equal units and warms them up, and each test disturbs one of
 * them before running more noise. After NaN or an infinity the output must match the undisturbed
 * unit exactly; after a huge finite value it need only stay finite.
 */
#include "UnitCatalogue.h"
#include "UnitDriving.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>

namespace
{
struct HostileValue
{
    const char* name;
    float value;
};

constexpr auto infinity = std::numeric_limits<float>::infinity();
constexpr auto largest = std::numeric_limits<float>::max();

// Each catalogue setter maps its position onto its own range linearly, so these reach the unit
// as NaN, infinities and huge finite values alike.
const HostileValue nonFiniteValues[] = {
    { "NaN", std::numeric_limits<float>::quiet_NaN() },
    { "PlusInfinity", infinity },
    { "MinusInfinity", -infinity },
};

// In float arithmetic 1.0e30 stays finite when scaled by a range up to about 3.4e8 wide, whereas
// the largest float overflows to infinity once scaled by more than 1.
const HostileValue hugeValues[] = {
    { "PlusHuge", 1.0e30f },
    { "MinusHuge", -1.0e30f },
    { "PlusLargest", largest },
    { "MinusLargest", -largest },
};

using Row = std::tuple<UnitUnderTest, int, HostileValue>;

// GoogleTest needs unique names of letters, digits and underscores, so unit and value names must
// keep to these. Setter 1 with 1.0e30 gives a name ending in "Setter1PlusHuge".
std::string rowName (const testing::TestParamInfo<Row>& info)
{
    const auto& [unit, setter, value] = info.param;
    return unit.name + "Setter" + std::to_string (setter) + value.name;
}

/** A unit and its twin, prepared alike, set alike to an ordinary setting and run over the same
    noise; only the unit under test is then handed the hostile value.
*/
class HostileSetting : public ::testing::TestWithParam<Row>
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    void SetUp() override
    {
        const auto& [unit, setter, value] = GetParam();
        juce::ignoreUnused (value);

        // Stderr output is held back until TearDown collects and drops it. GoogleTest allows one
        // capture at a time, so the two calls must stay paired.
        testing::internal::CaptureStderr();
        for (auto* each : { &underTest, &twin })
        {
            *each = unit.create();
            (*each)->prepare ({ sampleRate, static_cast<juce::uint32> (blockSize), 2 });
            // Only the setter under test is moved, to 0.7 of its range, which is the setting an
            // ignored value must leave in force.
            unit.setters[static_cast<size_t> (setter)](**each, 0.7f);
            processNoise (**each, 1);
        }
    }

    void TearDown() override { testing::internal::GetCapturedStderr(); }

    void setHostileValue()
    {
        const auto& [unit, setter, value] = GetParam();
        unit.setters[static_cast<size_t> (setter)](*underTest, value.value);
    }

    /** A second of noise, enough to pass through the delay's longest echo. */
    static juce::AudioBuffer<float> processNoise (juce::dsp::ProcessorBase& unit, juce::int64 seed)
    {
        return TestSignals::processed (unit, TestSignals::noise (2, static_cast<int> (sampleRate), 0.5f, seed), blockSize);
    }

    std::unique_ptr<juce::dsp::ProcessorBase> underTest;
    std::unique_ptr<juce::dsp::ProcessorBase> twin;
};

// GoogleTest runs each TEST_P of a fixture class on all rows instantiated for that class, so each
// value table needs its own class.
class NonFiniteSetting : public HostileSetting
{
};

TEST_P (NonFiniteSetting, IsIgnoredSoTheUnitSoundsAsItsTwin)
{
    setHostileValue();

    const auto output = processNoise (*underTest, 2);
    EXPECT_TRUE (TestSignals::allFinite (output));
    // Both units get seed 2, hence identical noise, and a tolerance of zero lets even a tiny shift
    // in the setting show.
    EXPECT_EQ (TestSignals::maxDifference (output, processNoise (*twin, 2)), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (EveryUnitAndSetter,
                          NonFiniteSetting,
                          ::testing::Combine (::testing::ValuesIn (UnitCatalogue::all()),
                                              ::testing::Range (0, 2),
                                              ::testing::ValuesIn (nonFiniteValues)),
                          rowName);

class HugeSetting : public HostileSetting
{
};

TEST_P (HugeSetting, KeepsTheOutputOfFiniteInputFinite)
{
    setHostileValue();

    // Seeds 2, 3 and 4 are reported as seconds 1, 2 and 3.
    for (juce::int64 seed = 2; seed < 5; ++seed)
        EXPECT_TRUE (TestSignals::allFinite (processNoise (*underTest, seed))) << "second " << seed - 1;
}

INSTANTIATE_TEST_SUITE_P (EveryUnitAndSetter,
                          HugeSetting,
                          ::testing::Combine (::testing::ValuesIn (UnitCatalogue::all()),
                                              ::testing::Range (0, 2),
                                              ::testing::ValuesIn (hugeValues)),
                          rowName);
} // namespace
