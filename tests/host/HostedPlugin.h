#pragma once

#include "TestSignals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <thread>

/** What the tests know of the plug-in from the outside: where its bundle is and the parameters a
    host should find in it.
*/
namespace HostedPlugin
{
inline juce::String bundlePath()
{
    return OVIX_VST3_BUNDLE;
}

struct ExpectedParameter
{
    const char* textId;
    const char* name;
    float defaultNormalised;
    float minimum, maximum;

    /** The plain value a normalised one stands for (before any snapping to the grid). */
    double plain (double normalised) const { return minimum + (maximum - minimum) * normalised; }
    double normalised (double plainValue) const { return (plainValue - minimum) / (maximum - minimum); }
};

/** The ten parameters in the order hosts list them, with their plain ranges; the EQ gains default
    to 0 dB.
*/
inline constexpr std::array<ExpectedParameter, 10> parameters { {
    { "EQLOWBANDGAIN", "EqLowBandGain", 0.75f, -60.0f, 20.0f },
    { "EQHIGHBANDGAIN", "EqHighBandGain", 0.75f, -60.0f, 20.0f },
    { "DISTORTIONDRIVE", "DistortionDrive", 0.0f, 1.0f, 15.0f },
    { "DISTORTIONMIX", "DistortionMix", 0.0f, 0.0f, 1.0f },
    { "CHORUSDRYWET", "ChorusDryWet", 0.0f, 0.0f, 1.0f },
    { "CHORUSAMOUNT", "ChorusAmount", 0.0f, 0.0f, 1.0f },
    { "DELAYDRYWET", "DelayDryWet", 0.0f, 0.0f, 1.0f },
    { "DELAYAMOUNT", "DelayAmount", 0.0f, 0.0f, 1.0f },
    { "REVERBROOMSIZE", "ReverbRoomSize", 0.0f, 0.0f, 1.0f },
    { "REVERBDRYWET", "ReverbDryWet", 0.0f, 0.0f, 1.0f },
} };

/** The VST3 parameter ID a JUCE plug-in derives from a text ID: the 31-multiplier string hash
    with the top bit cleared.
*/
inline juce::uint32 vst3ParameterId (const char* textId)
{
    juce::uint32 hash = 0;
    for (auto* c = textId; *c != 0; ++c)
        hash = hash * 31u + static_cast<juce::uint32> (static_cast<unsigned char> (*c));
    return hash & 0x7fffffffu;
}

/** The hosted parameter with this display name, or null. */
inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;

    return nullptr;
}

/** Sets a parameter as a host's own control does. */
inline void set (juce::AudioPluginInstance& instance, const juce::String& name, float normalised)
{
    auto* parameter = findParameter (instance, name);
    ASSERT_NE (parameter, nullptr) << name;
    parameter->setValueNotifyingHost (normalised);
}

/** Runs the whole buffer through the instance in place, in host blocks of the given size. */
inline void process (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, int hostBlockSize)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < buffer.getNumSamples(); start += hostBlockSize)
    {
        const auto length = juce::jmin (hostBlockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        instance.processBlock (block, midi);
    }
}

/** Gives the main bus this set on both sides; false if the instance refuses it. */
inline bool applyLayout (juce::AudioPluginInstance& instance, const juce::AudioChannelSet& set)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return instance.setBusesLayout (layout);
}

inline juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

inline void restore (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    instance.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

/** The part of a hosted instance's state that its VST3 component wrote: the plug-in's own state
    followed by JUCE's private trailer.
*/
inline juce::MemoryBlock componentPartOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
        if (const auto* part = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (part->getAllSubText());
    return component;
}

/** A hosted instance's state that hands these bytes to the VST3 component. Bytes that do not end
    in JUCE's private trailer reach the plug-in's setStateInformation as they are.
*/
inline juce::MemoryBlock hostStateWithComponentPart (const juce::MemoryBlock& component)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (state, result);
    return result;
}

/** The plain values the plug-in itself holds, as the state it saves now gives them, in the order
    of `parameters`; NaN for one the state does not hold as a number. The hosted parameters'
    getValue() is the host's own cache of what it last set or was told, not this.
*/
inline std::array<double, parameters.size()> storedValues (juce::AudioPluginInstance& instance)
{
    std::array<double, parameters.size()> values;
    values.fill (std::numeric_limits<double>::quiet_NaN());

    const auto component = componentPartOf (stateOf (instance));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), static_cast<int> (component.getSize()));
    if (xml == nullptr)
        return values;

    for (size_t i = 0; i < parameters.size(); ++i)
        for (const auto* element : xml->getChildWithTagNameIterator ("PARAM"))
            if (element->getStringAttribute ("id") == parameters[i].textId && element->getStringAttribute ("value").containsAnyOf ("0123456789"))
                values[i] = element->getDoubleAttribute ("value", values[i]);

    return values;
}

/** Runs a function on a thread of its own, as a host's audio thread, and waits for it. */
inline void onAudioThread (const std::function<void()>& work)
{
    std::thread audioThread (work);
    audioThread.join();
}
} // namespace HostedPlugin

/** Loads the plug-in's description once per test suite, and a fresh instance for every test. */
class HostedPluginTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, HostedPlugin::bundlePath());

        if (found.size() == 1)
            description = std::make_unique<juce::PluginDescription> (*found[0]);
    }

    static void TearDownTestSuite() { description.reset(); }

protected:
    void SetUp() override
    {
        ASSERT_NE (description, nullptr) << "no single plug-in found in " << HostedPlugin::bundlePath();
        plugin = createInstance();
        ASSERT_NE (plugin, nullptr);
    }

    void TearDown() override { plugin.reset(); }

    static std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        if (description == nullptr)
            return {};

        juce::AudioPluginFormatManager formats;
        formats.addFormat (new juce::VST3PluginFormat());

        juce::String error;
        auto instance = formats.createPluginInstance (*description, 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        return HostedPlugin::findParameter (instance, name);
    }

    static void set (juce::AudioPluginInstance& instance, const juce::String& name, float normalised)
    {
        HostedPlugin::set (instance, name, normalised);
    }

    void set (const juce::String& name, float normalised) { set (*plugin, name, normalised); }

    static void process (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, int hostBlockSize)
    {
        HostedPlugin::process (instance, buffer, hostBlockSize);
    }

    void process (juce::AudioBuffer<float>& buffer, int hostBlockSize) { process (*plugin, buffer, hostBlockSize); }

    static inline std::unique_ptr<juce::PluginDescription> description;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
