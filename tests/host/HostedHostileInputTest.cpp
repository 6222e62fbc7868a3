#include "HostedPlugin.h"
#include "StoredStates.h"
#include "TestNaming.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using HostedPlugin::parameters;
using TestNaming::operator<<;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double toneFrequency = 1000.0;
constexpr float toneLevel = 0.25f;

// Enough for every unit's memory to hold the tone when the hostile input comes.
constexpr int blocksBefore = 24;
// Past the longest echo the delay gives (one second), and a steady stretch after it.
constexpr int blocksAfter = 120;

constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<float>::infinity();

/** Normalised values, in the order of HostedPlugin::parameters. */
using Settings = std::array<float, parameters.size()>;

Settings defaultSettings()
{
    Settings settings {};
    for (size_t i = 0; i < parameters.size(); ++i)
        settings[i] = parameters[i].defaultNormalised;
    return settings;
}

// Every unit that keeps memory holds some: EQ +6 dB low and -9 dB high, drive 8 half mixed, and
// chorus, delay (half a second) and reverb (room 0.7) half wet.
constexpr Settings withMemory { { 0.825f, 0.6375f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.7f, 0.5f } };

// Away from withMemory on every parameter, so that a state taken over even in part shows.
constexpr Settings elsewhere { { 0.6f, 0.9f, 1.0f, 1.0f, 1.0f, 0.25f, 1.0f, 0.25f, 1.0f, 0.25f } };

//==============================================================================
using StoredStates::binaryState;

const juce::String declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

juce::String paramElement (size_t index, float normalised)
{
    return juce::String ("<PARAM id=\"") + parameters[index].textId + "\" value=\"" + juce::String (parameters[index].plain (normalised), 2) + "\"/>";
}

/** The ten PARAM elements of the plug-in's own shape, holding `elsewhere`. */
juce::String paramsElsewhere()
{
    juce::String text;
    for (size_t i = 0; i < parameters.size(); ++i)
        text << paramElement (i, elsewhere[i]);
    return text;
}

/** The plug-in's flat shape holding `elsewhere`, with something put inside the root. */
juce::MemoryBlock flatStateWith (const juce::String& atStart, const juce::String& atEnd = {})
{
    return binaryState (declaration + "<Parameters>" + atStart + paramsElsewhere() + atEnd + "</Parameters>");
}

juce::MemoryBlock randomBytes (size_t size, juce::int64 seed)
{
    juce::Random random (seed);
    juce::MemoryBlock bytes (size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char> (random.nextInt (256));
    return bytes;
}

juce::MemoryBlock foundInput (const char* name)
{
    juce::MemoryBlock bytes;
    juce::File (OVIX_STATE_SEEDS).getChildFile (name).loadFileAsData (bytes);
    EXPECT_GT (bytes.getSize(), 8u) << "missing seed " << name;
    return bytes;
}

/** Arbitrary bytes behind a header that declares their length as the text's. */
juce::MemoryBlock withHeader (const juce::MemoryBlock& text)
{
    auto state = binaryState (juce::String::repeatedString (" ", static_cast<int> (text.getSize())));
    state.copyFrom (text.getData(), 8, text.getSize());
    return state;
}

/** The state's header followed by only the first `length` bytes of its text. */
juce::MemoryBlock cutAfterTextByte (const juce::MemoryBlock& state, int length)
{
    return { state.getData(), static_cast<size_t> (8 + length) };
}

/** "name at value instead of expected; " for every parameter whose normalised value is off. */
std::string mismatches (const std::function<double (size_t)>& normalisedValueOf,
                        const Settings& expected,
                        const std::array<bool, parameters.size()>& leftOut = {})
{
    juce::String text;
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto value = normalisedValueOf (i);
        if (! leftOut[i] && ! (std::abs (value - static_cast<double> (expected[i])) <= 1.0e-5))
            text << parameters[i].name << " at " << value << " instead of " << expected[i] << "; ";
    }
    return text.toStdString();
}

//==============================================================================
/** How a value a host sets reaches the plug-in through JUCE's VST3 hosting. */
enum class Route
{
    // setValueNotifyingHost on the message thread: to the edit controller at once, and as a
    // process-time change with the next block.
    messageThread,
    // setValue on another thread: as a process-time change with the next block only; the edit
    // controller gets it when the host next flushes (saving a state does).
    audioThread
};

/** What a row can do to the hosted instance at the moment its hostile input arrives. */
class Arrival
{
public:
    Arrival (juce::AudioPluginInstance& instanceIn,
             juce::AudioBuffer<float>&& nextBlockIn,
             std::function<juce::MemoryBlock (const Settings&)> ownStateOfIn)
        : instance (instanceIn),
          nextBlock (std::move (nextBlockIn)),
          ownStateOf (std::move (ownStateOfIn))
    {
    }

    /** Hands these bytes to the plug-in's setStateInformation, inside the host's state. */
    void restore (const juce::MemoryBlock& pluginState)
    {
        HostedPlugin::restore (instance, HostedPlugin::hostStateWithComponentPart (pluginState));
    }

    void set (size_t index, float normalised, Route route)
    {
        auto* parameter = HostedPlugin::findParameter (instance, parameters[index].name);
        ASSERT_NE (parameter, nullptr);
        if (route == Route::messageThread)
            parameter->setValueNotifyingHost (normalised);
        else
            HostedPlugin::onAudioThread ([&]
                                         { parameter->setValue (normalised); });
        setByHost[index] = true;
    }

    /** Puts the sample at the start, middle and end of every channel of the next block. */
    void spoilNextBlock (float sample)
    {
        for (int channel = 0; channel < nextBlock.getNumChannels(); ++channel)
            for (const auto position : { 0, blockSize / 2, blockSize - 1 })
                nextBlock.setSample (channel, position, sample);
        spoilsAudio = true;
    }

    juce::AudioPluginInstance& instance;
    juce::AudioBuffer<float> nextBlock;
    const std::function<juce::MemoryBlock (const Settings&)> ownStateOf;

    std::array<bool, parameters.size()> setByHost {};
    bool spoilsAudio = false;
};

struct HostileInput
{
    std::string name;
    std::function<void (Arrival&)> arrive;
    Settings before = withMemory;
    // What the plug-in holds once the input has come.
    Settings after = withMemory;
    // How an instance for comparison is given `after` instead of the input.
    Route route = Route::messageThread;
    bool mono = false;
};

//==============================================================================
std::vector<HostileInput> hostileStates()
{
    const auto state = [] (std::string name, std::function<juce::MemoryBlock()> bytes)
    {
        return HostileInput { "State" + name, [bytes] (Arrival& arrival)
                              { arrival.restore (bytes()); } };
    };

    std::vector<HostileInput> rows {
        state ("WithRecursiveEntity", []
               { return binaryState (R"(<!DOCTYPE P [<!ENTITY a "&&a;">]><Parameters x="&a;"/>)"); }),
        state ("WithRecursiveEntityInAValue", []
               { return binaryState (declaration + R"(<!DOCTYPE Parameters [<!ENTITY a "&a;">]><Parameters>)" + paramsElsewhere().replace ("0.25", "&a;") + "</Parameters>"); }),
        state ("WithPlainEntities", []
               { return binaryState (declaration + R"(<!DOCTYPE Parameters [<!ENTITY quarter "0.25">]><Parameters>)" + paramsElsewhere().replace ("0.25", "&quarter;") + "</Parameters>"); }),
        state ("WithDocumentTypeOnly", []
               { return binaryState (declaration + "<!DOCTYPE Parameters>" + "<Parameters>" + paramsElsewhere() + "</Parameters>"); }),
        state ("With100000NestedElements", []
               { return flatStateWith (juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000)); }),
        state ("With100000UnclosedNestedElements", []
               { return binaryState (declaration + "<Parameters>" + paramsElsewhere() + juce::String::repeatedString ("<a>", 100000)); }),
        state ("WithProcessingInstructionsInside", []
               { return flatStateWith ("<?ovix restore?>", "<?ovix end?>"); }),
        state ("WithCommentsInside", []
               { return flatStateWith ("<!-- saved by hand -->", "<!---->"); }),
        state ("WithCdataInside", []
               { return flatStateWith ("<![CDATA[text]]>"); }),
        state ("WithAStrayXmlDeclarationInside", []
               { return flatStateWith (declaration); }),
        state ("WithAnElementInsideAParam", []
               { return binaryState (declaration + "<Parameters>" + paramsElsewhere().replace ("\"/>", "\"><PARAM id=\"DELAYAMOUNT\" value=\"0.5\"/></PARAM>") + "</Parameters>"); }),
        state ("WithAnotherChildTag", []
               { return flatStateWith ({}, R"(<Extra id="DELAYAMOUNT" value="0.5"/>)"); }),
        state ("WithAnUnclosedParam", []
               { return binaryState (declaration + "<Parameters>" + paramsElsewhere().dropLastCharacters (2) + "></Parameters>"); }),
        state ("WithAnUnclosedRoot", []
               { return binaryState (declaration + "<Parameters>" + paramsElsewhere()); }),
        state ("OfRandomBytes", []
               { return randomBytes (4096, 77); }),
        state ("OfAHeaderAndRandomBytes", []
               { return withHeader (randomBytes (1000, 78)); }),
        state ("OfAHeaderAndTextThatIsNoXml", []
               { return binaryState ("Parameters PARAM id=DELAYAMOUNT value=0.5"); }),
    };

    for (const auto* found : { "state-hang-1efd011e7cc378222d10fab1d6a70ed340ff85ae",
                               "state-hang-2815db7038d83c2c2b5600666b391bdc6e5d1c2b",
                               "state-hang-3d400edb47ee839a5b3211e20346c8d201839ee9",
                               "state-hang-4b4373d1a6a59a140bd684a395747284f3207994" })
        rows.push_back (state ("FoundHanging" + juce::String (found).fromLastOccurrenceOf ("-", false, false).substring (0, 8).toStdString(), [found]
                               { return foundInput (found); }));

    // The plug-in's own saved state of `elsewhere`, damaged.
    const auto ownState = [] (std::string name, std::function<juce::MemoryBlock (const juce::MemoryBlock&)> damage)
    {
        return HostileInput { "OwnState" + name, [damage] (Arrival& arrival)
                              { arrival.restore (damage (arrival.ownStateOf (elsewhere))); } };
    };

    const auto textLengthOf = [] (const juce::MemoryBlock& own)
    { return static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (own.getData(), 4))); };

    rows.push_back (ownState ("CutInHalf", [] (const juce::MemoryBlock& own)
                              { return juce::MemoryBlock (own.getData(), own.getSize() / 2); }));
    rows.push_back (ownState ("LackingTheEndOfItsText", [textLengthOf] (const juce::MemoryBlock& own)
                              { return cutAfterTextByte (own, textLengthOf (own) - 2); }));
    rows.push_back (ownState ("CutAfterItsHeader", [] (const juce::MemoryBlock& own)
                              { return cutAfterTextByte (own, 0); }));

    // What must still restore: the plug-in's own state, and the same shape written here.
    auto whole = ownState ("Whole", [] (const juce::MemoryBlock& own)
                           { return own; });
    auto flat = state ("InTheOwnShapeWrittenHere", []
                       { return flatStateWith ({}); });
    whole.after = flat.after = elsewhere;
    rows.push_back (whole);
    rows.push_back (flat);

    return rows;
}

struct NamedValue
{
    const char* name;
    float value;
};

const std::vector<NamedValue> nonFiniteValues { { "Nan", notANumber }, { "PlusInfinity", infinity }, { "MinusInfinity", -infinity } };

std::vector<HostileInput> hostileParameterValues()
{
    std::vector<HostileInput> rows;
    for (const auto& [valueName, value] : nonFiniteValues)
    {
        for (const auto route : { Route::messageThread, Route::audioThread })
        {
            for (size_t i = 0; i < parameters.size(); ++i)
            {
                HostileInput row { valueName + std::string ("On") + parameters[i].name + (route == Route::messageThread ? "FromTheMessageThread" : "FromTheAudioThread"),
                                   [index = i, v = value, route] (Arrival& arrival)
                                   { arrival.set (index, v, route); } };
                row.route = route;
                // NaN is ignored; JUCE's VST3 client clamps the infinities to the ends.
                if (! std::isnan (value))
                    row.after[i] = value > 0.0f ? 1.0f : 0.0f;
                rows.push_back (row);
            }
        }
    }
    return rows;
}

std::vector<HostileInput> hostileSamples()
{
    auto samples = nonFiniteValues;
    samples.push_back ({ "1e30", 1.0e30f });
    samples.push_back ({ "LargestFloat", FLT_MAX });

    std::vector<HostileInput> rows;
    for (const auto& [sampleName, sample] : samples)
    {
        for (const auto mono : { true, false })
        {
            for (const auto atDefaults : { true, false })
            {
                HostileInput row { std::string ("Samples") + sampleName + (mono ? "InMono" : "InStereo") + (atDefaults ? "AtDefaults" : "WithMemory"),
                                   [s = sample] (Arrival& arrival)
                                   { arrival.spoilNextBlock (s); } };
                row.mono = mono;
                if (atDefaults)
                    row.before = row.after = defaultSettings();
                rows.push_back (row);
            }
        }
    }
    return rows;
}

std::vector<HostileInput> hostileInputs()
{
    auto rows = hostileStates();
    for (auto&& more : { hostileParameterValues(), hostileSamples() })
        rows.insert (rows.end(), more.begin(), more.end());
    return rows;
}

//==============================================================================
class HostileInputs : public HostedPluginTest,
                      public ::testing::WithParamInterface<HostileInput>
{
protected:
    /** A tone through the instance at the row's settings: blocksBefore blocks, then the arrival,
        then blocksAfter blocks. Returns the output and what the arrival did.
    */
    static std::pair<juce::AudioBuffer<float>, Arrival> play (juce::AudioPluginInstance& instance,
                                                              const HostileInput& row,
                                                              const std::function<void (Arrival&)>& arrive)
    {
        const auto numChannels = row.mono ? 1 : 2;
        EXPECT_TRUE (HostedPlugin::applyLayout (instance, row.mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo()));
        instance.prepareToPlay (sampleRate, blockSize);
        for (size_t i = 0; i < parameters.size(); ++i)
            set (instance, parameters[i].name, row.before[i]);

        auto buffer = TestSignals::sine (numChannels, (blocksBefore + blocksAfter) * blockSize, toneFrequency, sampleRate, toneLevel);
        const auto from = [&buffer, numChannels] (int block, int numBlocks)
        { return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), numChannels, block * blockSize, numBlocks * blockSize); };

        auto start = from (0, blocksBefore);
        process (instance, start, blockSize);

        Arrival arrival (instance, from (blocksBefore, 1), [] (const Settings& settings)
                         { return ownStateOf (settings); });
        arrive (arrival);

        auto rest = from (blocksBefore, blocksAfter);
        process (instance, rest, blockSize);
        return { std::move (buffer), std::move (arrival) };
    }

    /** The plug-in's own saved state, as its VST3 component hands it over, of an instance with
        these settings.
    */
    static juce::MemoryBlock ownStateOf (const Settings& settings)
    {
        auto instance = createInstance();
        if (instance == nullptr)
            return {};
        for (size_t i = 0; i < parameters.size(); ++i)
            set (*instance, parameters[i].name, settings[i]);
        return HostedPlugin::componentPartOf (HostedPlugin::stateOf (*instance));
    }
};

TEST_P (HostileInputs, HostSurvivesParametersHoldAndOutputIsFiniteOnceTheInputIs)
{
    const auto& row = GetParam();
    auto [output, arrival] = play (*plugin, row, row.arrive);

    // Reaching here, every host call returned.
    // Stronger than finite once the input is: a bad input sample plays as silence, so no output
    // sample is ever anything but finite.
    const auto nonFinite = TestSignals::firstNonFinite (output, 0);
    EXPECT_LT (nonFinite, 0) << "a sample that is not finite in block " << nonFinite / blockSize;

    // Not silenced for good: the tone still comes out clearly over the last quarter second.
    const auto lastQuarter = output.getNumSamples() - static_cast<int> (sampleRate / 4);
    for (int channel = 0; channel < output.getNumChannels(); ++channel)
        EXPECT_GT (TestSignals::toneAmplitude (output, channel, toneFrequency, sampleRate, lastQuarter), 0.1 * toneLevel) << "channel " << channel;

    const auto stored = HostedPlugin::storedValues (*plugin);
    EXPECT_EQ (mismatches ([&stored] (size_t i)
                           { return parameters[i].normalised (stored[i]); },
                           row.after),
               "")
        << "in the state the plug-in saves";

    // The host's cache, which JUCE's hosting refreshes from the edit controller after a restore,
    // holds a value the host set itself just as it set it.
    const auto hostView = [this] (size_t i)
    { return static_cast<double> (findParameter (*plugin, parameters[i].name)->getValue()); };
    EXPECT_EQ (mismatches (hostView, row.after, arrival.setByHost), "") << "as the host sees them";

    // A host reloading what the instance saves sees `after` on every parameter.
    HostedPlugin::restore (*plugin, HostedPlugin::stateOf (*plugin));
    EXPECT_EQ (mismatches (hostView, row.after), "") << "as the host sees them once it has reloaded the instance's state";

    // Sounds as an instance given `after` the ordinary way, where the input was no audio.
    if (! arrival.spoilsAudio)
    {
        auto reference = createInstance();
        ASSERT_NE (reference, nullptr);
        const auto giveAfter = [&row] (Arrival& referenceArrival)
        {
            for (size_t i = 0; i < parameters.size(); ++i)
                referenceArrival.set (i, row.after[i], row.route);
        };
        const auto expected = play (*reference, row, giveAfter).first;
        const auto difference = TestSignals::largestDifference (output, expected, blocksBefore * blockSize);
        EXPECT_LT (difference.amount, 1.0e-5f) << "worst at channel " << difference.channel << ", sample " << difference.sample;
    }
}

INSTANTIATE_TEST_SUITE_P (StatesParameterValuesAndSamples,
                          HostileInputs,
                          ::testing::ValuesIn (hostileInputs()),
                          TestNaming::ByName {});
} // namespace
