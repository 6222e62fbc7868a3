/*
 * Checks how the processor saves its parameters and takes them back, from good, out-of-range and
 * malformed states. Tests build a state either by asking the processor for one, by converting an
 * XmlElement, or by wrapping raw text, then pass it to setStateInformation and read the
 * parameters' plain values. Most tests first move the parameters off their defaults, so that a
 * reset shows up as clearly as a wrong value. The table at the end runs one test over many
 * rejected states, each of which must leave the whole parameter set as it was.
 */
#include "ProcessorFixture.h"
#include "StoredStates.h"

#include <map>

namespace
{
// Holds no data of its own. GoogleTest builds a new fixture object for each test, so values moved
// in one test don't carry over through it to the next.
class ProcessorState : public ProcessorFixture
{
protected:
    // Takes a snapshot keyed by parameter id. Two snapshots compare with ==, which is exact for
    // each float, so a test can check in one line that nothing else moved.
    std::map<std::string, float> allPlainValues()
    {
        std::map<std::string, float> values;
        for (const auto& definition : parameterTable)
            values[definition.id] = plainValue (definition.id);
        return values;
    }

    /** Moves every parameter away from its default, each to a different grid point. */
    void moveEveryParameter()
    {
        // GoogleTest allows one stderr capture at a time, so neither this method nor restore() may
        // be called while a test is capturing.
        testing::internal::CaptureStderr();
        // Ten parameters get 0.13, 0.20 and so on up to 0.76. The steps stay within 0..1 for up to
        // thirteen table rows (0.13 + 12 * 0.07 = 0.97).
        float normalised = 0.13f;
        for (const auto& definition : parameterTable)
        {
            setNormalised (definition.id, normalised);
            normalised += 0.07f;
        }
        testing::internal::GetCapturedStderr();
    }

    juce::MemoryBlock savedState()
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    // Acts on the fixture's own processor; tests that load a state into a second instance call
    // setStateInformation themselves.
    void restore (const juce::MemoryBlock& state)
    {
        testing::internal::CaptureStderr();
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        testing::internal::GetCapturedStderr();
    }

    // Bypasses getStateInformation, so a test can store a value outside a parameter's range, such
    // as a gain of 500.
    static juce::MemoryBlock stateOf (const juce::XmlElement& xml)
    {
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (xml, state);
        return state;
    }
};

TEST_F (ProcessorState, ASavedStateRestoresAllTenParametersIntoANewInstance)
{
    moveEveryParameter();
    // Both the state and the expected values are taken after the move and from the same processor,
    // so they describe the same moment.
    const auto saved = savedState();
    const auto expected = allPlainValues();

    OVIXProjectAudioProcessor other;
    testing::internal::CaptureStderr();
    other.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    testing::internal::GetCapturedStderr();

    for (const auto& definition : parameterTable)
    {
        SCOPED_TRACE (definition.id);
        // The new instance starts at the defaults. If a moved value equalled its default, the next
        // check would pass even if nothing had been restored.
        EXPECT_NE (expected.at (definition.id), definition.defaultValue);
        EXPECT_EQ (other.getValueTreeState().getRawParameterValue (definition.id)->load(), expected.at (definition.id));
    }
}

TEST_F (ProcessorState, ARestoredStateReachesTheUnits)
{
    juce::XmlElement xml ("Parameters");
    auto* child = xml.createNewChildElement ("PARAM");
    child->setAttribute ("id", ParameterIDs::eqLowBandGain);
    child->setAttribute ("value", -20.0);
    child = xml.createNewChildElement ("PARAM");
    child->setAttribute ("id", ParameterIDs::distortionMix);
    child->setAttribute ("value", 1.0);
    restore (stateOf (xml));

    prepare (48000.0, 512);
    // 16 blocks of constant input. Only the last sample is checked, once the filter has had time
    // to settle at its 0 Hz gain: 0.5 * 0.1 = 0.05, tanh gives about 0.04996, and doubling gives
    // about 0.0999.
    juce::AudioBuffer<float> buffer (2, 8192);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.5f, 8192);
    run (buffer, 512);

    // The low shelf's 0.1 at 0 Hz, the tanh, then the reverb's dry gain of 2.
    EXPECT_NEAR (buffer.getSample (0, 8191), 2.0f * std::tanh (0.05f), 1.0e-4f);
}

TEST_F (ProcessorState, ValuesOutsideTheirRangesAreClampedAndOthersLeftAlone)
{
    moveEveryParameter();
    const auto before = allPlainValues();

    juce::XmlElement xml ("Parameters");
    // Values are given as text so that "nan" and "inf" can be stored too. The finite ones are
    // expected at the nearest end of the range; the non-finite ones and the unknown id are
    // expected to change nothing.
    const std::pair<const char*, const char*> stored[] = {
        { ParameterIDs::eqLowBandGain, "500" },
        { ParameterIDs::distortionDrive, "-3" },
        { ParameterIDs::delayAmount, "nan" },
        { ParameterIDs::reverbDryWet, "inf" },
        { "UNKNOWN", "0.5" },
    };
    for (const auto& [id, value] : stored)
    {
        auto* child = xml.createNewChildElement ("PARAM");
        child->setAttribute ("id", id);
        child->setAttribute ("value", value);
    }
    restore (stateOf (xml));

    auto expected = before;
    expected[ParameterIDs::eqLowBandGain] = 20.0f;
    expected[ParameterIDs::distortionDrive] = 1.0f;
    // A NaN that got through would fail here as well, because NaN never compares equal, even to
    // itself.
    EXPECT_EQ (allPlainValues(), expected);

    // What is saved afterwards is the clamped state.
    OVIXProjectAudioProcessor other;
    const auto saved = savedState();
    testing::internal::CaptureStderr();
    other.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ (other.getValueTreeState().getRawParameterValue (ParameterIDs::eqLowBandGain)->load(), 20.0f);
}

// The text must be well formed: parseXML returns null otherwise, and the result is dereferenced.
// JUCE also rewrites the text on the way, so rows that depend on exact characters use binaryState
// instead.
juce::MemoryBlock xmlState (const char* text)
{
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), state);
    return state;
}

using StoredStates::binaryState;

// The tags are opened and never closed. At a depth of 200000 the text is about 1.4 MB.
juce::String nested (int depth)
{
    return "<Parameters>" + juce::String::repeatedString ("<PARAM>", depth);
}

// Whatever layout the text of the processor's own shape comes in, it restores.
TEST_F (ProcessorState, TheOwnShapeRestoresHoweverItIsLaidOut)
{
    const char* const texts[] = {
        R"(<?xml version="1.0" encoding="UTF-8"?> <Parameters><PARAM id="EQLOWBANDGAIN" value="-20"/></Parameters>)",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Parameters>\n  <PARAM id=\"EQLOWBANDGAIN\" value=\"-20\"/>\n</Parameters>\n",
        R"(<Parameters extra="1"><PARAM value='-20' id='EQLOWBANDGAIN'></PARAM ></Parameters >)",
        R"(<Parameters><PARAM id = "EQLOWBANDGAIN" value = " -20.0 " /></Parameters>)",
    };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        // Set anew for each text; otherwise the -20 left by the previous one would hide a failed
        // restore.
        setPlain (ParameterIDs::eqLowBandGain, 5.0f);
        restore (binaryState (text));
        EXPECT_EQ (plainValue (ParameterIDs::eqLowBandGain), -20.0f);
    }
}

// One row of the table below. make is a plain function pointer, so its lambdas can't capture; they
// receive a state saved from the moved parameters and may ignore it.
struct BadState
{
    const char* name;
    juce::MemoryBlock (*make) (const juce::MemoryBlock& good);
};

class ProcessorBadState : public ProcessorState, public ::testing::WithParamInterface<BadState>
{
};

TEST_P (ProcessorBadState, ChangesNoParameter)
{
    // Several rows hold a usable PARAM next to the fault. Comparing all values against this moved
    // set shows whether a state was applied in part before being rejected.
    moveEveryParameter();
    const auto good = savedState();
    const auto before = allPlainValues();

    const auto bad = GetParam().make (good);
    restore (bad);
    EXPECT_EQ (allPlainValues(), before);

    // Called directly because restore() takes its pointer and size from a MemoryBlock.
    processor.setStateInformation (nullptr, 0);
    EXPECT_EQ (allPlainValues(), before);
}

// The last lambda turns the row's name into the end of the test's name, so names must be unique
// and use only characters GoogleTest accepts there. "Truncated" keeps the header of the full
// state, whose declared length then exceeds the bytes that follow.
INSTANTIATE_TEST_SUITE_P (
    Kinds,
    ProcessorBadState,
    ::testing::Values (
        BadState { "Empty", [] (const juce::MemoryBlock&)
                   { return juce::MemoryBlock(); } },
        BadState { "ForeignBytes", [] (const juce::MemoryBlock&)
                   {
                       juce::MemoryBlock bytes (300);
                       // The fixed seed gives the same 300 bytes on each run.
                       juce::Random (7).fillBitsRandomly (bytes.getData(), bytes.getSize());
                       return bytes;
                   } },
        BadState { "Truncated", [] (const juce::MemoryBlock& good)
                   { return juce::MemoryBlock (good.getData(), good.getSize() / 2); } },
        BadState { "CorruptedInTheMiddle", [] (const juce::MemoryBlock& good)
                   {
                       auto bytes = good;
                       // Starts after the 4-byte magic and 4-byte length, so the header stays
                       // valid and the damage falls on the text. XOR with a non-zero value changes
                       // each byte it touches: a leading '<' (0x3c) becomes 'f' (0x66).
                       for (size_t i = 8; i < bytes.getSize(); i += 3)
                           bytes[i] = static_cast<char> (bytes[i] ^ 0x5a);
                       return bytes;
                   } },
        BadState { "AnotherTreeType", [] (const juce::MemoryBlock&)
                   { return xmlState (R"(<Other><PARAM id="EQLOWBANDGAIN" value="5"/></Other>)"); } },
        BadState { "NotXml", [] (const juce::MemoryBlock&)
                   { return juce::MemoryBlock ("<<<not xml", 10); } },
        BadState { "NoParameters", [] (const juce::MemoryBlock&)
                   { return xmlState ("<Parameters/>"); } },
        // JUCE's own reader expands this entity until the stack overflows.
        BadState { "RecursiveEntity", [] (const juce::MemoryBlock&)
                   { return binaryState (R"(<!DOCTYPE P [<!ENTITY a "&&a;">]><Parameters x="&a;"/>)"); } },
        BadState { "DocumentType", [] (const juce::MemoryBlock&)
                   { return binaryState (R"(<!DOCTYPE Parameters><Parameters><PARAM id="EQLOWBANDGAIN" value="5"/></Parameters>)"); } },
        BadState { "EntityReference", [] (const juce::MemoryBlock&)
                   { return binaryState (R"(<Parameters><PARAM id="EQLOWBANDGAIN" value="&#53;"/></Parameters>)"); } },
        // Each level is a frame of JUCE's recursive reader.
        BadState { "DeepNesting", [] (const juce::MemoryBlock&)
                   { return binaryState (nested (200000)); } },
        BadState { "ElementInsideParam", [] (const juce::MemoryBlock&)
                   { return binaryState (R"(<Parameters><PARAM id="EQLOWBANDGAIN" value="5"><PARAM id="DISTORTIONMIX" value="1"/></PARAM></Parameters>)"); } },
        BadState { "OtherChildElement", [] (const juce::MemoryBlock&)
                   { return binaryState (R"(<Parameters><PARAM id="EQLOWBANDGAIN" value="5"/><Other id="DISTORTIONMIX" value="1"/></Parameters>)"); } },
        BadState { "ProcessingInstructionInside", [] (const juce::MemoryBlock&)
                   { return binaryState (R"(<Parameters><?xml version="1.0"?><PARAM id="EQLOWBANDGAIN" value="5"/></Parameters>)"); } },
        BadState { "CommentInside", [] (const juce::MemoryBlock&)
                   { return binaryState (R"(<Parameters><!-- x --><PARAM id="EQLOWBANDGAIN" value="5"/></Parameters>)"); } },
        BadState { "TextInside", [] (const juce::MemoryBlock&)
                   { return binaryState (R"(<Parameters>text<PARAM id="EQLOWBANDGAIN" value="5"/></Parameters>)"); } },
        BadState { "UnclosedParam", [] (const juce::MemoryBlock&)
                   { return binaryState (R"(<Parameters><PARAM id="EQLOWBANDGAIN" value="5"></Parameters>)"); } },
        BadState { "UnclosedRoot", [] (const juce::MemoryBlock&)
                   { return binaryState (R"(<Parameters><PARAM id="EQLOWBANDGAIN" value="5"/>)"); } },
        BadState { "SomethingAfterTheRoot", [] (const juce::MemoryBlock&)
                   { return binaryState (R"(<Parameters><PARAM id="EQLOWBANDGAIN" value="5"/></Parameters><Parameters/>)"); } },
        BadState { "DeclaredLengthZero", [] (const juce::MemoryBlock& good)
                   {
                       auto bytes = good;
                       // Bytes 4 to 7 hold the length. The magic before them and the text after
                       // them stay intact, so the length is the sole fault.
                       std::fill (bytes.begin() + 4, bytes.begin() + 8, char (0));
                       return bytes;
                   } }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.name); });
} // namespace
