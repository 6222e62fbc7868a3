/*
 * Checks how a normalised parameter value, set as a host sets it, becomes the plain value a
 * listener receives. The fixture registers one recorder for each entry of parameterTable;
 * deliveredFor clears it, sets one parameter and hands back what arrived, and the tests compare
 * that with the ranges, the 0.01 grid and the defaults. Delivery is synchronous, so the recorder
 * can be read as soon as the set returns. The value tree state remembers the last plain value of a
 * parameter, so the order of sets within one test matters.
 */
#include "ProcessorFixture.h"

#include <utility>
#include <vector>

namespace
{
/** Records what the value tree state delivers to its listeners, which is what the processor's
    routing hands to the unit setters.
*/
class DeliveryRecorder final : public juce::AudioProcessorValueTreeState::Listener
{
public:
    void parameterChanged (const juce::String& parameterID, float newValue) override
    {
        deliveries.emplace_back (parameterID, newValue);
    }

    std::vector<std::pair<juce::String, float>> deliveries;
};

class ParameterDelivery : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        for (const auto& definition : parameterTable)
            processor.getValueTreeState().addParameterListener (definition.id, &recorder);
    }

    void TearDown() override
    {
        // The state keeps a plain pointer to the recorder. The recorder belongs to the derived
        // fixture and is destroyed before the processor in the base, so it has to be unregistered
        // here.
        for (const auto& definition : parameterTable)
            processor.getValueTreeState().removeParameterListener (definition.id, &recorder);
    }

    /** Sets a normalised value and returns the plain values delivered for it. */
    std::vector<float> deliveredFor (const char* id, float normalised)
    {
        recorder.deliveries.clear();
        // gtest allows one stderr capture at a time, so a caller must not hold its own around this
        // call.
        testing::internal::CaptureStderr();
        setNormalised (id, normalised);
        testing::internal::GetCapturedStderr();

        std::vector<float> values;
        for (const auto& [deliveredId, value] : recorder.deliveries)
        {
            // A wrong id is reported but its value is still returned, so a change that spills over
            // to another parameter also upsets the callers' size checks.
            EXPECT_EQ (deliveredId, juce::String (id));
            values.push_back (value);
        }
        return values;
    }

    DeliveryRecorder recorder;
};

TEST_F (ParameterDelivery, TheLayoutHoldsTheTenParametersInTableOrder)
{
    const auto& parameters = processor.getParameters();
    // Fatal, because the loop indexes parameterTable by the processor's own count.
    ASSERT_EQ (parameters.size(), 10);

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& definition = parameterTable[static_cast<size_t> (i)];
        auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (parameters[i]);
        ASSERT_NE (floatParameter, nullptr);

        SCOPED_TRACE (definition.id);
        EXPECT_EQ (floatParameter->getParameterID(), definition.id);
        EXPECT_EQ (floatParameter->getName (100), definition.name);
        EXPECT_EQ (floatParameter->range.start, definition.minimum);
        EXPECT_EQ (floatParameter->range.end, definition.maximum);
        EXPECT_EQ (floatParameter->range.interval, 0.01f);
        // A skew of 1 makes the mapping linear, minimum + normalised * (maximum - minimum), which
        // the expected values of the table test rely on.
        EXPECT_EQ (floatParameter->range.skew, 1.0f);
        EXPECT_EQ (floatParameter->get(), definition.defaultValue);
        EXPECT_TRUE (floatParameter->isAutomatable());
        EXPECT_EQ (floatParameter->getVersionHint(), 0);
    }

    // Both EQ defaults sit three quarters up their ranges, every other default at the bottom.
    EXPECT_FLOAT_EQ (parameter (ParameterIDs::eqLowBandGain).getDefaultValue(), 0.75f);
    EXPECT_FLOAT_EQ (parameter (ParameterIDs::eqHighBandGain).getDefaultValue(), 0.75f);
    EXPECT_FLOAT_EQ (parameter (ParameterIDs::distortionDrive).getDefaultValue(), 0.0f);
}

struct Delivery
{
    const char* id;
    float normalised;
    float plain;
};

// ParameterDelivery already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would add a second Test base.
class ParameterDeliveryTable : public ParameterDelivery, public ::testing::WithParamInterface<Delivery>
{
};

TEST_P (ParameterDeliveryTable, NormalisedValuesArriveAsPlainValuesOnTheGrid)
{
    const auto delivered = deliveredFor (GetParam().id, GetParam().normalised);
    ASSERT_EQ (delivered.size(), 1u);
    EXPECT_NEAR (delivered.front(), GetParam().plain, 1.0e-5f);
}

// The plain value is worked out first and then snapped: a drive of 0.1234 gives 1 + 0.1234 * 14 =
// 2.7276, which snaps to 2.73, and a low band gain of 0.50004 gives -60 + 0.50004 * 80 = -19.9968,
// which snaps to -20.
INSTANTIATE_TEST_SUITE_P (
    RangesAndGrid,
    ParameterDeliveryTable,
    ::testing::Values (Delivery { ParameterIDs::eqLowBandGain, 0.5f, -20.0f },
                       Delivery { ParameterIDs::eqLowBandGain, 1.0f, 20.0f },
                       Delivery { ParameterIDs::eqLowBandGain, 0.0f, -60.0f },
                       Delivery { ParameterIDs::eqHighBandGain, 0.25f, -40.0f },
                       Delivery { ParameterIDs::distortionDrive, 0.0f, 1.0f },
                       Delivery { ParameterIDs::distortionDrive, 1.0f, 15.0f },
                       // Between two grid points the nearer one arrives.
                       Delivery { ParameterIDs::delayAmount, 0.3333f, 0.33f },
                       Delivery { ParameterIDs::delayAmount, 0.336f, 0.34f },
                       Delivery { ParameterIDs::eqLowBandGain, 0.50004f, -20.0f },
                       Delivery { ParameterIDs::distortionDrive, 0.1234f, 2.73f },
                       // Outside 0..1 the range's ends arrive.
                       Delivery { ParameterIDs::chorusAmount, -0.5f, 0.0f },
                       Delivery { ParameterIDs::chorusAmount, 1.7f, 1.0f },
                       Delivery { ParameterIDs::eqHighBandGain, 2.0f, 20.0f }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.id) + "_" + std::to_string (testInfo.index); });

// The state passes on a parameter's first change without comparing it with the current value;
// later changes must differ in plain value.
TEST_F (ParameterDelivery, TheFirstChangeIsDeliveredEvenAtTheDefault)
{
    for (const auto& definition : parameterTable)
    {
        SCOPED_TRACE (definition.id);
        const auto delivered = deliveredFor (definition.id, parameter (definition.id).getDefaultValue());
        ASSERT_EQ (delivered.size(), 1u);
        EXPECT_EQ (delivered.front(), definition.defaultValue);
    }
}

TEST_F (ParameterDelivery, AChangeThatStaysOnTheSameGridPointDeliversNothing)
{
    // Uses up the first change, which is delivered in any case. Without it the 0.502 below would
    // arrive and the check for an empty result would fail.
    deliveredFor (ParameterIDs::reverbDryWet, 0.5f);

    // 0.5 and 0.502 both snap to 0.50; 0.503 too. Only moving to another grid point delivers.
    EXPECT_TRUE (deliveredFor (ParameterIDs::reverbDryWet, 0.502f).empty());
    EXPECT_TRUE (deliveredFor (ParameterIDs::reverbDryWet, 0.503f).empty());
    EXPECT_EQ (deliveredFor (ParameterIDs::reverbDryWet, 0.51f).size(), 1u);
}
} // namespace
