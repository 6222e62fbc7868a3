#include "OVIXProjectAudioProcessor.h"

#include "ParameterTable.h"

#include <cmath>
#include <locale>
#include <optional>
#include <sstream>

namespace
{
// XML attributes come back as text, and JUCE's own conversion reads any text that is not a number
// as 0; only text that is one number as a whole, in any locale, counts.
std::optional<double> numberIn (const juce::var& stored)
{
    if (stored.isInt() || stored.isInt64() || stored.isDouble())
        return static_cast<double> (stored);

    if (! stored.isString())
        return std::nullopt;

    std::istringstream text (stored.toString().trim().toStdString());
    text.imbue (std::locale::classic());

    double value = 0.0;
    text >> value;

    if (text.fail() || ! text.eof())
        return std::nullopt;

    return value;
}

// JUCE's reading of a binary XML state takes the text for valid UTF-8. Text that is not makes its
// parser read past the end of the data or loop for ever, so such a state is refused before JUCE
// sees it; the header is read as JUCE reads it.
bool holdsValidText (const void* data, int sizeInBytes)
{
    constexpr int headerSize = 8;
    if (data == nullptr || sizeInBytes <= headerSize)
        return false;

    const auto declaredLength = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    const auto textLength = juce::jmin (sizeInBytes - headerSize, declaredLength);
    return textLength > 0 && juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data) + headerSize, textLength);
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
    effectChain.prepare ({ sampleRate,
                           static_cast<juce::uint32> (samplesPerBlock),
                           static_cast<juce::uint32> (getTotalNumOutputChannels()) });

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

    const auto numChannels = juce::jmin (juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()),
                                         buffer.getNumChannels());
    const auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, static_cast<size_t> (numChannels));

    // The units' buffers hold the prepared block size; a longer host block runs in pieces of it.
    const auto pieceLength = static_cast<size_t> (preparedBlockSize);
    size_t start = 0;
    do
    {
        auto piece = block.getSubBlock (start, juce::jmin (pieceLength, block.getNumSamples() - start));
        effectChain.process (juce::dsp::ProcessContextReplacing<float> (piece));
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
    if (! holdsValidText (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType().toString()))
        return;

    // Only the ten known parameters are taken over, each only if it holds a finite number; the
    // rest of the current state stays as it is.
    const auto stored = juce::ValueTree::fromXml (*xml);
    auto restored = parameters.copyState();

    for (const auto& parameter : parameterTable)
    {
        const auto value = numberIn (stored.getChildWithProperty ("id", parameter.id).getProperty ("value"));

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
        list.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { parameter.id, 0 },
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
