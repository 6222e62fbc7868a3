#include "FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Drives one processor through a sequence of host operations decoded from the input: activations
// at any rate above 10 kHz, block size and mono or stereo layout; parameter changes from the
// editor at any moment and from automation before a block, with any float a host can send (NaN,
// infinities, denormals, huge values); blocks of up to the prepared size and now and then longer,
// whose samples can be any float too; slot changes between blocks; state saves and restores. No
// crash, no sanitizer report, finite output whatever the input, parameters always within their
// ranges.

namespace
{
constexpr int maximumOperations = 48;
constexpr int largestBlockSize = 4096;

float floatFromBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

enum class Operation
{
    activate,
    deactivate,
    editorChange,
    block,
    enable,
    disable,
    swap,
    saveState,
    restoreSavedState,
    restoreBytes,
    kMaxValue = restoreBytes // the name FuzzedDataProvider::ConsumeEnum looks for
};

class Session
{
public:
    explicit Session (FuzzedDataProvider& providerToUse)
        : provider (providerToUse)
    {
    }

    void run()
    {
        for (int count = 0; count < maximumOperations && provider.remaining_bytes() > 0; ++count)
        {
            switch (provider.ConsumeEnum<Operation>())
            {
                case Operation::activate:
                    activate();
                    break;
                case Operation::deactivate:
                    deactivate();
                    break;
                case Operation::editorChange:
                    editorChange();
                    break;
                case Operation::block:
                    block();
                    break;
                case Operation::enable:
                    processor.enableEffect (slotIndex());
                    break;
                case Operation::disable:
                    processor.disableEffect (slotIndex());
                    break;
                case Operation::swap:
                    processor.swapEffects (slotIndex(), slotIndex());
                    break;
                case Operation::saveState:
                    processor.getStateInformation (savedState);
                    break;
                case Operation::restoreSavedState:
                    processor.setStateInformation (savedState.getData(), static_cast<int> (savedState.getSize()));
                    break;
                case Operation::restoreBytes:
                    restoreBytes();
                    break;
            }

            Fuzz::checkParameters (processor, "after an operation");
        }
    }

private:
    // A layout changes only while the processor is inactive, as JUCE's VST3 client allows it.
    void changeLayout()
    {
        const auto set = provider.ConsumeBool() ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        if (! processor.setBusesLayout (layout))
            Fuzz::fail ("a mono or stereo layout was refused");

        // A mismatched pair is refused and changes nothing.
        juce::AudioProcessor::BusesLayout mismatched;
        mismatched.inputBuses.add (set == juce::AudioChannelSet::mono() ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
        mismatched.outputBuses.add (set);
        if (processor.setBusesLayout (mismatched) || processor.getTotalNumOutputChannels() != set.size())
            Fuzz::fail ("a mismatched layout was accepted");
    }

    void deactivate()
    {
        processor.releaseResources();
        active = false;
        if (provider.ConsumeBool())
            changeLayout();
    }

    void activate()
    {
        if (active)
            deactivate();
        else if (provider.ConsumeBool())
            changeLayout();

        const auto sampleRate = provider.ConsumeFloatingPointInRange (10001.0, 192000.0);
        preparedBlockSize = provider.ConsumeIntegralInRange (1, largestBlockSize);
        processor.setRateAndBufferSizeDetails (sampleRate, preparedBlockSize);
        processor.prepareToPlay (sampleRate, preparedBlockSize);
        active = true;
    }

    /** Any float at all, NaN and infinities included, from four bytes of the input. */
    float anyFloat()
    {
        return floatFromBits (provider.ConsumeIntegral<std::uint32_t>());
    }

    /** A host's value for one parameter: mostly normalised, 0..1, but a host can send any float,
        and JUCE's VST3 client passes it on as it comes.
    */
    void changeParameter (bool asGesture)
    {
        const auto& parameters = processor.getParameters();
        auto* parameter = parameters[provider.ConsumeIntegralInRange (0, parameters.size() - 1)];
        const auto value = provider.ConsumeBool() ? provider.ConsumeProbability<float>() : anyFloat();

        if (asGesture)
            parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        if (asGesture)
            parameter->endChangeGesture();
    }

    void editorChange() { changeParameter (true); }

    void block()
    {
        // A host only processes an active processor.
        if (! active)
            return;

        for (auto changes = provider.ConsumeIntegralInRange (0, 3); changes > 0; --changes)
            changeParameter (false);

        const auto longer = provider.ConsumeIntegralInRange (0, 15) == 0;
        const auto numSamples = longer ? provider.ConsumeIntegralInRange (preparedBlockSize + 1, 4 * preparedBlockSize)
                                       : provider.ConsumeIntegralInRange (0, preparedBlockSize);
        const auto numChannels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());

        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        fillInput (buffer);

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    Fuzz::fail ("sample " + juce::String (i) + " of channel " + juce::String (channel) + " is "
                                + juce::String (buffer.getSample (channel, i)));
    }

    /** Input of a few kinds: noise, a full-scale square, an impulse or silence, then now and then
        samples that upstream code can hand over too: any float at all, NaN and infinities, denormals
        and huge values.
    */
    void fillInput (juce::AudioBuffer<float>& buffer)
    {
        const auto kind = provider.ConsumeIntegralInRange (0, 4);
        juce::Random random (provider.ConsumeIntegral<juce::int64>());
        buffer.clear();

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                switch (kind)
                {
                    case 0:
                        buffer.setSample (channel, i, 2.0f * random.nextFloat() - 1.0f);
                        break;
                    case 1:
                        buffer.setSample (channel, i, (i / 32) % 2 == 0 ? 1.0f : -1.0f);
                        break;
                    case 2:
                        buffer.setSample (channel, i, i == 0 ? 1.0f : 0.0f);
                        break;
                    case 3:
                        buffer.setSample (channel, i, floatFromBits (static_cast<std::uint32_t> (random.nextInt())));
                        break;
                    default:
                        break;
                }
            }
        }

        if (buffer.getNumSamples() == 0)
            return;

        for (auto count = provider.ConsumeIntegralInRange (0, 4); count > 0; --count)
        {
            const auto channel = provider.ConsumeIntegralInRange (0, buffer.getNumChannels() - 1);
            const auto position = provider.ConsumeIntegralInRange (0, buffer.getNumSamples() - 1);
            buffer.setSample (channel, position, anyFloat());
        }
    }

    /** Mostly a slot of the chain or just outside it, sometimes any index at all. */
    int slotIndex()
    {
        return provider.ConsumeBool() ? provider.ConsumeIntegralInRange (-2, 6) : provider.ConsumeIntegral<int>();
    }

    void restoreBytes()
    {
        const auto bytes = provider.ConsumeBytes<char> (provider.ConsumeIntegralInRange<size_t> (0, 512));
        processor.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
    }

    FuzzedDataProvider& provider;
    OVIXProjectAudioProcessor processor;
    juce::MemoryBlock savedState;
    bool active = false;
    int preparedBlockSize = 0;
};
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    Fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider provider (data, size);
    Session (provider).run();
    return 0;
}
