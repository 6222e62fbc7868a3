/*
 * Calls the parameter listener directly with an id and a value, then measures or reads the five
 * effect units behind it to see what moved. One set of units receives the change and a second
 * stays untouched; the untouched readings, edited in the one expected field, are the standard for
 * comparison. This catches a value sent to the wrong unit as well as one that never arrives. The
 * equaliser and distortion are judged by their output signal, the other three units by their
 * getters.
 */
#include "APVTSListeners.h"
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** What can be heard or read of each unit setting the listener drives. */
struct Settings
{
    float eqLowGainDecibels, eqHighGainDecibels;
    float distortedHalf; // what the distortion makes of a constant 0.5
    float chorusDryWet, chorusAmount, delayDryWet, delayAmount, reverbRoomSize, reverbDryWet;
};

constexpr double sampleRate = 48000.0;
constexpr int numSamples = 4800;

/** Five prepared units wired to a listener, as the processor wires them. */
class Units
{
public:
    // The listener is handed the addresses of this object's own members, so a Units object has to
    // stay where it was built.
    Units()
    {
        listener.setEqualizer (&equalizer);
        listener.setDistortion (&distortion);
        listener.setChorus (&chorus);
        listener.setDelay (&delay);
        listener.setReverb (&reverb);

        const juce::dsp::ProcessSpec spec { sampleRate, numSamples, 1 };
        // The casts give the list a single element type, so one loop can prepare five different
        // classes. The spec allows blocks of 4800 samples in one channel, which is what the
        // measuring code below sends in one go.
        for (juce::dsp::ProcessorBase* unit : { static_cast<juce::dsp::ProcessorBase*> (&equalizer),
                                                static_cast<juce::dsp::ProcessorBase*> (&distortion),
                                                static_cast<juce::dsp::ProcessorBase*> (&chorus),
                                                static_cast<juce::dsp::ProcessorBase*> (&delay),
                                                static_cast<juce::dsp::ProcessorBase*> (&reverb) })
            unit->prepare (spec);
    }

    // Measuring runs audio through the units, so this cannot be const. A braced list is evaluated
    // from left to right: the equaliser hears the constant first and then the alternating signal,
    // starting the second pass with the filter state left by the first.
    Settings observe()
    {
        return { equalizerGainDecibels (false),
                 equalizerGainDecibels (true),
                 lastOutput (distortion, [] (int)
                             { return 0.5f; }),
                 chorus.getDryWet(),
                 chorus.getAmount(),
                 delay.getDryWet(),
                 delay.getAmount(),
                 reverb.getRoomSize(),
                 reverb.getDryWet() };
    }

    APVTSListeners listener;

private:
    template <typename Signal>
    static float lastOutput (juce::dsp::ProcessorBase& unit, Signal signal)
    {
        // Returns the last of 4800 samples, 0.1 s in, by which time a filter's starting transient
        // should have faded.
        juce::AudioBuffer<float> buffer (1, numSamples);
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (0, i, signal (i));
        juce::dsp::AudioBlock<float> block (buffer);
        unit.process (juce::dsp::ProcessContextReplacing<float> (block));
        return buffer.getSample (0, numSamples - 1);
    }

    // A shelf's gain at the far end of its band: at 0 Hz for the low band, at half the sample rate
    // for the high band, where a constant and an alternating signal settle at the band gain.
    float equalizerGainDecibels (bool atHalfTheSampleRate)
    {
        // The conditional binds looser than &&, so odd samples turn negative just in the high-band
        // case: 0.5, -0.5, 0.5 and so on. Otherwise the signal stays at 0.5.
        const auto output = lastOutput (equalizer, [atHalfTheSampleRate] (int i)
                                        { return atHalfTheSampleRate && (i % 2 != 0) ? -0.5f : 0.5f; });
        // The magnitude is used because the alternating signal may end on a negative sample. An
        // output of 0.05 gives 0.05 / 0.5 = 0.1, or -20 dB. The low floor turns a silent output
        // into -400 instead of minus infinity.
        return juce::Decibels::gainToDecibels (std::abs (output) / 0.5f, -400.0f);
    }

    OVIXEqualizer equalizer;
    OVIXDistortion distortion;
    OVIXChorus chorus;
    OVIXDelay delay;
    OVIXReverb reverb;
};

void expectSame (const Settings& actual, const Settings& expected)
{
    // The equaliser gains are measured through a filter and get 0.01 dB of slack, and the
    // distorted sample gets a few rounding steps. The remaining values are read straight back and
    // must match exactly.
    EXPECT_NEAR (actual.eqLowGainDecibels, expected.eqLowGainDecibels, 0.01f);
    EXPECT_NEAR (actual.eqHighGainDecibels, expected.eqHighGainDecibels, 0.01f);
    EXPECT_FLOAT_EQ (actual.distortedHalf, expected.distortedHalf);
    EXPECT_EQ (actual.chorusDryWet, expected.chorusDryWet);
    EXPECT_EQ (actual.chorusAmount, expected.chorusAmount);
    EXPECT_EQ (actual.delayDryWet, expected.delayDryWet);
    EXPECT_EQ (actual.delayAmount, expected.delayAmount);
    EXPECT_EQ (actual.reverbRoomSize, expected.reverbRoomSize);
    EXPECT_EQ (actual.reverbDryWet, expected.reverbDryWet);
}

struct Route
{
    const char* id;
    float value;
    // Edits the field this id should move and leaves the rest at their starting values. A plain
    // function pointer suffices because the lambdas in the table capture nothing.
    void (*expectedChange) (Settings&, float);
};

class ListenerRouting : public ::testing::TestWithParam<Route>
{
};

// The distortion starts at drive 1 and mix 1, so a constant 0.5 becomes tanh (0.5).
float distorted (float drive, float mix)
{
    // Blends the dry 0.5 with the shaped signal. Drive 7 at mix 1 gives tanh (3.5), about 0.998;
    // drive 1 at mix 0.25 gives 0.375 + 0.25 * 0.462, about 0.491.
    return 0.5f * (1.0f - mix) + std::tanh (0.5f * drive) * mix;
}

TEST_P (ListenerRouting, EachIdReachesExactlyItsSetterWithThePlainValue)
{
    Units routed;
    Units untouched;
    auto expected = untouched.observe();
    GetParam().expectedChange (expected, GetParam().value);

    // Swallows whatever the setters print. GoogleTest allows one stderr capture at a time, so each
    // capture has to be closed before another begins.
    testing::internal::CaptureStderr();
    routed.listener.parameterChanged (GetParam().id, GetParam().value);
    testing::internal::GetCapturedStderr();

    expectSame (routed.observe(), expected);
}

// The id doubles as the test name, so ids must be unique and made of characters GoogleTest accepts
// in names. Values are plain ones in the parameter's own units, such as -20 dB, not normalised
// positions.
INSTANTIATE_TEST_SUITE_P (
    TheTenParameters,
    ListenerRouting,
    ::testing::Values (
        Route { ParameterIDs::eqLowBandGain, -20.0f, [] (Settings& s, float v)
                { s.eqLowGainDecibels = v; } },
        Route { ParameterIDs::eqHighBandGain, 12.5f, [] (Settings& s, float v)
                { s.eqHighGainDecibels = v; } },
        Route { ParameterIDs::distortionDrive, 7.0f, [] (Settings& s, float v)
                { s.distortedHalf = distorted (v, 1.0f); } },
        Route { ParameterIDs::distortionMix, 0.25f, [] (Settings& s, float v)
                { s.distortedHalf = distorted (1.0f, v); } },
        Route { ParameterIDs::chorusDryWet, 0.3f, [] (Settings& s, float v)
                { s.chorusDryWet = v; } },
        Route { ParameterIDs::chorusAmount, 0.6f, [] (Settings& s, float v)
                { s.chorusAmount = v; } },
        Route { ParameterIDs::delayDryWet, 0.7f, [] (Settings& s, float v)
                { s.delayDryWet = v; } },
        Route { ParameterIDs::delayAmount, 0.2f, [] (Settings& s, float v)
                { s.delayAmount = v; } },
        Route { ParameterIDs::reverbRoomSize, 0.8f, [] (Settings& s, float v)
                { s.reverbRoomSize = v; } },
        Route { ParameterIDs::reverbDryWet, 0.4f, [] (Settings& s, float v)
                { s.reverbDryWet = v; } }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.id); });

// The parameterised tests register under a prefixed suite name, so this plain test can share the
// name ListenerRouting without a clash.
TEST (ListenerRouting, UnknownIdsChangeNothing)
{
    Units routed;
    Units untouched;

    // All seven strings go to the same units one after another, and a single comparison at the end
    // covers them together.
    for (const auto* id : { "byps", "eqlowbandgain", "EqLowBandGain", "DELAYAMOUNT ", "", "REVERB", "CHORUSDRYWETX" })
        routed.listener.parameterChanged (id, 0.5f);

    expectSame (routed.observe(), untouched.observe());
}
} // namespace
