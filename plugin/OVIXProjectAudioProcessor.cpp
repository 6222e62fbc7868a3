#include "OVIXProjectAudioProcessor.h"

#include "FiniteAudioParameterFloat.h"
#include "FlatStateReader.h"
#include "ParameterTable.h"

#include <cmath>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>

namespace
{
// Stored values come back as text, and only text that is one number as a whole, in any locale,
// counts: JUCE's own conversion would read anything else as 0.
std::optional<double> numberIn (const std::optional<std::string>& stored)
{
    if (! stored.has_value())
        return std::nullopt;

    // The bytes are read as they are: JUCE's strings take their text for valid UTF-8, and reading
    // text that is not runs past its end.
    std::istringstream text (*stored);
    text.imbue (std::locale::classic());

    double value = 0.0;
    text >> value;
    if (text.fail())
        return std::nullopt;

    // Trailing whitespace is fine, anything else is not; a number that ends the text has
    // already set the end flag, which would make any further read fail.
    if (! text.eof())
        text >> std::ws;

    if (! text.eof())
        return std::nullopt;

    return value;
}

/** The stored value of a parameter: the value attribute of the first element with its ID. */
std::optional<std::string> storedValueOf (const std::vector<FlatStateReader::Attributes>& stored, const char* id)
{
    for (const auto& element : stored)
        if (FlatStateReader::find (element, "id") == std::optional<std::string> (id))
            return FlatStateReader::find (element, "value");

    return std::nullopt;
}

/** Replaces every sample that is not a finite number with silence, and says whether there was one. */
bool silenceNonFiniteSamples (const juce::dsp::AudioBlock<float>& block)
{
    // Written so that it vectorises: NaN fails the comparison as infinities do.
    constexpr auto largest = std::numeric_limits<float>::max();
    int found = 0;

    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
    {
        auto* samples = block.getChannelPointer (channel);
        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            const auto finite = std::abs (samples[i]) <= largest;
            samples[i] = finite ? samples[i] : 0.0f;
            found |= finite ? 0 : 1;
        }
    }

    return found != 0;
}
} // namespace

OVIXProjectAudioProcessor::OVIXProjectAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("Parameters"), createParameterLayout()),
      equalizer (std::make_unique<OVIXEqualizer>()),
      distortion (std::make_unique<OVIXDistortion>()),
      chorus (std::make_unique<OVIXChorus>()),
      delay (std::make_unique<OVIXDelay>()),
      reverb (std::make_unique<OVIXReverb>())
{
    parameterListeners.setEqualizer (equalizer.get());
    parameterListeners.setDistortion (distortion.get());
    parameterListeners.setChorus (chorus.get());
    parameterListeners.setDelay (delay.get());
    parameterListeners.setReverb (reverb.get());

    for (const auto& parameter : parameterTable)
        parameters.addParameterListener (parameter.id, &parameterListeners);

    effectChain.add (equalizer.get());
    effectChain.add (distortion.get());
    effectChain.add (chorus.get());
    effectChain.add (delay.get());
    effectChain.add (reverb.get());
    effectChain.reset();

    sendParameterValuesToUnits();
}

OVIXProjectAudioProcessor::~OVIXProjectAudioProcessor() = default;

const juce::String OVIXProjectAudioProcessor::getName() const
{
    return "OVIXProject";
}

void OVIXProjectAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    preparedBlockSize = samplesPerBlock;
    preparedChannels = getTotalNumOutputChannels();
    effectChain.prepare ({ sampleRate,
                           static_cast<juce::uint32> (samplesPerBlock),
                           static_cast<juce::uint32> (preparedChannels) });

    // A unit's prepare puts some of its settings back to its own starting point.
    sendParameterValuesToUnits();
}

void OVIXProjectAudioProcessor::releaseResources()
{
}

void OVIXProjectAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // Until a prepareToPlay has sized the units there is nothing they can safely run on.
    if (preparedBlockSize <= 0)
        return;

    // The units are sized for the channels of the last prepareToPlay; a wrapper that changes the
    // layout without preparing again gets no more than those processed.
    const auto numChannels = juce::jmin (juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()),
                                         buffer.getNumChannels(),
                                         preparedChannels);
    const auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, static_cast<size_t> (numChannels));

    // A NaN or infinity from upstream would stay in the filters', delays' and reverb's memories
    // and poison every later block, so it plays as silence.
    silenceNonFiniteSamples (block);

    // The units' buffers hold the prepared block size; a longer host block runs in pieces of it.
    const auto pieceLength = static_cast<size_t> (preparedBlockSize);
    size_t start = 0;
    do
    {
        auto piece = block.getSubBlock (start, juce::jmin (pieceLength, block.getNumSamples() - start));
        effectChain.process (juce::dsp::ProcessContextReplacing<float> (piece));

        // Finite input can still overflow (huge samples, boosted by the EQ and the reverb's dry
        // gain). What overflowed is silenced and the units' memories cleared, so the next piece
        // starts clean instead of carrying the infinity on.
        if (silenceNonFiniteSamples (piece))
            effectChain.reset();

        start += pieceLength;
    } while (start < block.getNumSamples());
}

double OVIXProjectAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool OVIXProjectAudioProcessor::acceptsMidi() const
{
    return false;
}

bool OVIXProjectAudioProcessor::producesMidi() const
{
    return false;
}

bool OVIXProjectAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* OVIXProjectAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool OVIXProjectAudioProcessor::hasEditor() const
{
    return true;
}

int OVIXProjectAudioProcessor::getNumPrograms()
{
    return 1;
}

int OVIXProjectAudioProcessor::getCurrentProgram()
{
    return 0;
}

void OVIXProjectAudioProcessor::setCurrentProgram (int)
{
}

const juce::String OVIXProjectAudioProcessor::getProgramName (int)
{
    return {};
}

void OVIXProjectAudioProcessor::changeProgramName (int, const juce::String&)
{
}

void OVIXProjectAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void OVIXProjectAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto stored = FlatStateReader::read (data, sizeInBytes, parameters.state.getType().toString().toStdString());
    if (! stored.has_value())
        return;

    // Only the ten known parameters are taken over, each only if it holds a finite number; the
    // rest of the current state stays as it is.
    auto restored = parameters.copyState();

    for (const auto& parameter : parameterTable)
    {
        const auto value = numberIn (storedValueOf (*stored, parameter.id));

        if (! value.has_value() || ! std::isfinite (*value))
            continue;

        const auto clamped = juce::jlimit (static_cast<double> (parameter.minimum), static_cast<double> (parameter.maximum), *value);
        restored.getChildWithProperty ("id", parameter.id).setProperty ("value", clamped, nullptr);
    }

    parameters.replaceState (restored);
}

bool OVIXProjectAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void OVIXProjectAudioProcessor::enableEffect (int index)
{
    effectChain.enable (index);
}

void OVIXProjectAudioProcessor::disableEffect (int index)
{
    effectChain.disable (index);
}

void OVIXProjectAudioProcessor::swapEffects (int a, int b)
{
    effectChain.swap (a, b);
}

juce::AudioProcessorValueTreeState& OVIXProjectAudioProcessor::getValueTreeState()
{
    return parameters;
}

juce::AudioProcessorValueTreeState::ParameterLayout OVIXProjectAudioProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> list;

    for (const auto& parameter : parameterTable)
        list.push_back (std::make_unique<FiniteAudioParameterFloat> (juce::ParameterID { parameter.id, 0 },
                                                                     parameter.name,
                                                                     parameter.minimum,
                                                                     parameter.maximum,
                                                                     parameter.defaultValue));

    return { list.begin(), list.end() };
}

void OVIXProjectAudioProcessor::sendParameterValuesToUnits()
{
    for (const auto& parameter : parameterTable)
        parameterListeners.parameterChanged (parameter.id, parameters.getRawParameterValue (parameter.id)->load());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OVIXProjectAudioProcessor();
}
