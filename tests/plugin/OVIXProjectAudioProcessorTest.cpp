/*
 * Drives the audio processor directly, without a plugin host, and checks its fixed answers, bus
 * layouts, audio path, effect chain, editor and entry point. Most sound tests set parameters,
 * prepare, run a buffer in place and compare with a level worked out by hand. Constant signals
 * show gain and order once the filters settle, impulses show delay times, and noise shows
 * sample-exact agreement. Parameters are often set before preparation on purpose, because
 * activation must carry them over to the units.
 */
#include "ProcessorFixture.h"
#include "TestSignals.h"

#include <cmath>

namespace
{
using Processor = ProcessorFixture;

TEST_F (Processor, GivesItsFixedAnswers)
{
    EXPECT_EQ (processor.getName(), "OVIXProject");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    // With null here, a plugin wrapper has to supply a bypass control of its own, as JUCE's VST3
    // wrapper does.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);

    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE (processor.canAddBus (true));
    EXPECT_FALSE (processor.canAddBus (false));
}

TEST_F (Processor, HasOneProgramWithAnEmptyName)
{
    EXPECT_EQ (processor.getNumPrograms(), 1);
    // Selecting a program that does not exist must leave the current index at 0 and must not add a
    // program.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getNumPrograms(), 1);

    // Indices below, at and beyond the single program: renaming is ignored for each, and asking
    // for the name must cope with an index outside the range.
    for (int index : { -1, 0, 1, 3, 1000 })
    {
        processor.changeProgramName (index, "Renamed");
        EXPECT_EQ (processor.getProgramName (index), juce::String());
    }
}

struct LayoutCase
{
    // Becomes the test name, so it must be unique and free of spaces and punctuation.
    const char* name;
    juce::AudioChannelSet input, output;
    bool accepted;
};

// The fixture is already a GoogleTest test class, so the parameter is added through the interface
// class; TestWithParam would bring in a second Test base.
class BusRule : public ProcessorFixture, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P (BusRule, AcceptsOnlyMonoOrStereoWithTheSameInput)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (GetParam().input);
    layout.outputBuses.add (GetParam().output);
    // JUCE compares the number of buses with the processor's own before asking about the channel
    // sets, so each layout carries exactly one input and one output bus.
    EXPECT_EQ (processor.checkBusesLayoutSupported (layout), GetParam().accepted);
}

juce::AudioChannelSet channelsOf (std::initializer_list<juce::AudioChannelSet::ChannelType> types)
{
    juce::AudioChannelSet set;
    for (auto type : types)
        set.addChannel (type);
    return set;
}

// The discrete and left-only sets have as many channels as mono or stereo but other channel types.
// They are here so that a rule that merely counted channels would fail.
INSTANTIATE_TEST_SUITE_P (
    Layouts,
    BusRule,
    ::testing::Values (
        LayoutCase { "MonoMono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true },
        LayoutCase { "StereoStereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        LayoutCase { "MonoStereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
        LayoutCase { "StereoMono", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
        LayoutCase { "DisabledInput", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), false },
        LayoutCase { "DisabledOutput", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled(), false },
        LayoutCase { "FivePointOne", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
        LayoutCase { "OneDiscreteChannel", juce::AudioChannelSet::discreteChannels (1), juce::AudioChannelSet::discreteChannels (1), false },
        LayoutCase { "TwoDiscreteChannels", juce::AudioChannelSet::discreteChannels (2), juce::AudioChannelSet::discreteChannels (2), false },
        LayoutCase { "LeftOnly", channelsOf ({ juce::AudioChannelSet::left }), channelsOf ({ juce::AudioChannelSet::left }), false },
        LayoutCase { "LeftAndCentre",
                     channelsOf ({ juce::AudioChannelSet::left, juce::AudioChannelSet::centre }),
                     channelsOf ({ juce::AudioChannelSet::left, juce::AudioChannelSet::centre }),
                     false }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.name); });

/** A constant signal, so that every unit's output settles and can be worked out by hand. */
juce::AudioBuffer<float> constant (int numChannels, int numSamples, float value)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, numSamples);
    return buffer;
}

TEST_F (Processor, ANewInstancePlaysWhatItsControlsShowFromTheFirstSample)
{
    // Every control at its default: EQ flat, no shaping, chorus and delay dry, reverb dry/wet 0,
    // which doubles the level.
    prepare (48000.0, 256);
    // The buffer is processed in place, so the input is kept apart for the comparison.
    const auto input = TestSignals::noise (2, 4096);
    auto output = input;
    run (output, 256);

    auto expected = input;
    expected.applyGain (2.0f);
    // Compares from sample 0 with no settling time, so a gain that ramped up from another value
    // after preparation would show.
    EXPECT_LT (TestSignals::maxDifference (output, expected), 1.0e-5f);
}

TEST_F (Processor, UnitSettingsSurviveEveryReactivation)
{
    // Set once, before the first preparation, and never again: each later activation has to bring
    // the same settings back. Returning to 44100 Hz after 96000 Hz also covers a rate that was
    // used before.
    setPlain (ParameterIDs::eqLowBandGain, -20.0f);
    setPlain (ParameterIDs::distortionMix, 1.0f);

    for (const auto sampleRate : { 44100.0, 96000.0, 44100.0 })
    {
        SCOPED_TRACE (sampleRate);
        prepare (sampleRate, 512);

        // A constant settles at the low shelf's far-end gain, 0.1, then the tanh at drive 1 and
        // the reverb's dry gain of 2 (within the single-precision shelf's accuracy at 0 Hz).
        auto buffer = constant (2, 8192, 0.5f);
        run (buffer, 512);
        // -20 dB is a factor of 0.1, so 0.5 becomes 0.05, tanh gives about 0.04996 and the
        // reverb's doubling about 0.0999. The last of 8192 samples is read so that the shelf has
        // settled.
        EXPECT_NEAR (buffer.getSample (0, 8191), 2.0f * std::tanh (0.05f), 1.0e-3f);
        EXPECT_NEAR (buffer.getSample (1, 8191), 2.0f * std::tanh (0.05f), 1.0e-3f);
    }
}

/** Sets a processor for a pure echo of the given amount; the delay's debug lines are swallowed. */
void setEcho (OVIXProjectAudioProcessor& target, float amount)
{
    auto& parameters = target.getValueTreeState();
    testing::internal::CaptureStderr();
    // These setters take normalised values from 0 to 1. In the tests below the amount works out as
    // a delay in seconds: 0.25 at 48000 Hz puts the echo at sample 12000.
    parameters.getParameter (ParameterIDs::delayAmount)->setValueNotifyingHost (amount);
    parameters.getParameter (ParameterIDs::delayDryWet)->setValueNotifyingHost (1.0f);
    testing::internal::GetCapturedStderr();
}

class EchoFixture : public ProcessorFixture
{
protected:
    // The member hides the free function of the same name, so the call needs the leading :: to
    // reach it; names in an unnamed namespace can be found that way.
    void setEcho (float amount) { ::setEcho (processor, amount); }

    void prepareQuietly (double sampleRate, int blockSize)
    {
        // Captures cannot overlap, so this must not be called while another stderr capture is
        // open.
        testing::internal::CaptureStderr();
        prepare (sampleRate, blockSize);
        testing::internal::GetCapturedStderr();
    }

    /** The positions of the samples whose magnitude is above half the impulse's height. */
    static std::vector<int> peaks (const juce::AudioBuffer<float>& buffer, int channel)
    {
        std::vector<int> found;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (std::abs (buffer.getSample (channel, i)) > 0.5f)
                found.push_back (i);
        return found;
    }
};

TEST_F (EchoFixture, EachActivationMapsTheDelayAmountAtItsOwnSampleRate)
{
    // Set once, ahead of both activations. The delay must be worked out again at each rate, 22050
    // samples at 44100 Hz and 48000 at 96000 Hz; a sample count kept from the first round would
    // put the second echo in the wrong place.
    setEcho (0.5f);

    for (const auto sampleRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        prepareQuietly (sampleRate, 512);

        const auto echoAt = static_cast<int> (sampleRate / 2.0);
        // Runs 1000 samples past the echo, enough to reveal a stray peak close behind it but too
        // short to reach a repeat at twice the delay.
        auto buffer = TestSignals::impulse (2, echoAt + 1000);
        run (buffer, 512);

        // Reverb dry/wet 0 doubles the echo.
        for (int channel = 0; channel < 2; ++channel)
        {
            // The braces make a vector holding this one position; parentheses would make a vector
            // of that many zeros. An exact match also rules out a dry impulse at the start.
            EXPECT_EQ (peaks (buffer, channel), std::vector<int> { echoAt });
            EXPECT_NEAR (buffer.getSample (channel, echoAt), 2.0f, 1.0e-5f);
        }
    }
}

TEST_F (EchoFixture, AMonoLayoutRunsEndToEnd)
{
    // The layout has to be chosen before preparation, which sizes the units for the channels then
    // in use.
    useLayout (juce::AudioChannelSet::mono());
    setEcho (0.25f);
    prepareQuietly (48000.0, 128);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 1);

    // 20000 is not a multiple of 128, so the run also ends on a partial block.
    auto buffer = TestSignals::impulse (1, 20000);
    run (buffer, 128);
    EXPECT_EQ (peaks (buffer, 0), std::vector<int> { 12000 });
}

TEST_F (EchoFixture, HostBlocksLongerThanPreparedRunInPieces)
{
    setEcho (0.01f);
    // Prepared for 64 samples but then given 3000 at once. The processor has to split the block
    // itself, as its units were told to expect no more than 64.
    prepareQuietly (48000.0, 64);
    auto oneLongBlock = TestSignals::noise (2, 3000);
    run (oneLongBlock, 3000);

    // A second processor with the same settings is fed blocks it was prepared for. Its output is
    // the standard for the long block.
    OVIXProjectAudioProcessor reference;
    ::setEcho (reference, 0.01f);
    testing::internal::CaptureStderr();
    reference.prepareToPlay (48000.0, 64);
    testing::internal::GetCapturedStderr();

    auto preparedSizeBlocks = TestSignals::noise (2, 3000);
    juce::MidiBuffer midi;
    for (int start = 0; start < preparedSizeBlocks.getNumSamples(); start += 64)
    {
        // The view refers to the buffer's own memory, so processing it changes the full buffer in
        // place. 3000 samples make 46 blocks of 64 and a last one of 56, which jmin provides.
        juce::AudioBuffer<float> view (preparedSizeBlocks.getArrayOfWritePointers(), 2, start, juce::jmin (64, preparedSizeBlocks.getNumSamples() - start));
        reference.processBlock (view, midi);
    }

    // Exact equality: splitting must not alter even the rounding. Both noise buffers have to start
    // out identical for this to hold.
    EXPECT_EQ (TestSignals::maxDifference (oneLongBlock, preparedSizeBlocks), 0.0f);
}

TEST_F (Processor, MidiIsLeftAsItCameAndAnEmptyBufferIsFine)
{
    prepare (44100.0, 64);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 100), 10);
    const auto before = midi;

    // Two channels but no samples. The events at positions 3 and 10 lie beyond the end of this
    // buffer and must be kept all the same.
    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);
    auto buffer = TestSignals::noise (2, 64);
    processor.processBlock (buffer, midi);

    // The loop below tests just one iterator against its end, so the counts must match first or
    // the other could run past its own.
    ASSERT_EQ (midi.getNumEvents(), before.getNumEvents());
    for (auto a = midi.begin(), b = before.begin(); a != midi.end(); ++a, ++b)
    {
        EXPECT_EQ ((*a).samplePosition, (*b).samplePosition);
        EXPECT_EQ ((*a).getMessage().getDescription(), (*b).getMessage().getDescription());
    }
}

/** Sets the units so that the order they run in shows in a constant signal's level. */
class ChainOrder : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        // Equaliser, reverb and the dry units act as plain gains on a constant, and plain gains
        // give the same product in any order. The tanh in between is what makes the order audible.
        setPlain (ParameterIDs::eqLowBandGain, -20.0f); // x 0.1 at 0 Hz
        setPlain (ParameterIDs::distortionMix, 1.0f); // tanh at drive 1
        prepare (48000.0, 512);
    }

    float settledOutput()
    {
        // The units keep their state between calls, so each call plays 8192 samples and reads the
        // last one, leaving time to settle after a swap or a changed flag.
        auto buffer = constant (2, 8192, 0.5f);
        run (buffer, 512);
        return buffer.getSample (0, 8191);
    }

    // Equaliser, distortion, chorus and delay (both dry), reverb (x 2).
    const float inSlotOrder = 2.0f * std::tanh (0.05f);
    // Reverb first, then the distortion, and the equaliser last.
    const float reverbAndEqualiserSwapped = 0.1f * std::tanh (1.0f);
};

TEST_F (ChainOrder, SwappingTheFirstAndLastSlotsRunsTheReverbFirst)
{
    EXPECT_NEAR (settledOutput(), inSlotOrder, 1.0e-4f);
    // Slots count from 0, so this exchanges the equaliser and the reverb. The reverb doubles 0.5
    // to 1 first, tanh gives about 0.762 and the equaliser leaves 0.076, against about 0.0999 in
    // slot order.
    processor.swapEffects (0, 4);
    EXPECT_NEAR (settledOutput(), reverbAndEqualiserSwapped, 1.0e-4f);
    // Swapping the same pair again, with the arguments reversed, must restore the starting order.
    processor.swapEffects (4, 0);
    EXPECT_NEAR (settledOutput(), inSlotOrder, 1.0e-4f);
}

TEST_F (ChainOrder, SwapsAndFlagsOutsideTheFiveSlotsChangeNothing)
{
    // Covers an index below the range, one just past the end beside a valid one, and two bad ones
    // that are equal. A single measurement after all the calls shows whether the chain changed.
    processor.swapEffects (-1, 2);
    processor.swapEffects (0, 5);
    processor.swapEffects (5, 5);
    processor.enableEffect (5);
    processor.disableEffect (-1);
    processor.disableEffect (1000);
    EXPECT_NEAR (settledOutput(), inSlotOrder, 1.0e-4f);
}

TEST_F (ChainOrder, DisablingASlotSkipsItsUnitUntilEnabledAgain)
{
    processor.disableEffect (1); // the distortion
    EXPECT_NEAR (settledOutput(), 2.0f * 0.05f, 1.0e-4f);
    processor.enableEffect (1);
    EXPECT_NEAR (settledOutput(), inSlotOrder, 1.0e-4f);

    // A fully wet chorus doubles a constant; skipping it takes the doubling away.
    setPlain (ParameterIDs::chorusDryWet, 1.0f);
    EXPECT_NEAR (settledOutput(), 2.0f * inSlotOrder, 1.0e-3f);
    // Skipping a unit must not reset it: once enabled again, the chorus doubles the level from
    // about 0.0999 to 0.1998 without its dry/wet value being set a second time.
    processor.disableEffect (2);
    EXPECT_NEAR (settledOutput(), inSlotOrder, 1.0e-4f);
    processor.enableEffect (2);
    EXPECT_NEAR (settledOutput(), 2.0f * inSlotOrder, 1.0e-3f);
}

TEST_F (Processor, GenericEditorIsCreatedAndDestroyed)
{
    // The caller owns the editor. The editor refers to the processor, so it has to be destroyed
    // first.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_EQ (&editor->processor, &processor);
    // Destroyed explicitly here so that the processor can still be questioned afterwards.
    editor.reset();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}

TEST (PluginEntry, CreatesTheProcessorAndDestroysItWithNoOtherCall)
{
    // The entry point returns a raw pointer that the caller must delete. The processor is never
    // prepared here, so its destructor has to work without any earlier activation.
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    ASSERT_NE (dynamic_cast<OVIXProjectAudioProcessor*> (created.get()), nullptr);
    EXPECT_EQ (created->getName(), "OVIXProject");
}
} // namespace
