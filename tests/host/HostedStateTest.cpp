/*
 * Saves the state of one hosted plug-in instance, restores it into a fresh one and compares
 * parameters, bypass and sound; it also checks that a malformed state leaves an instance as it
 * was. The fixture moves the ten parameters to fixed positions, checks them, and plays a fixed
 * stretch of noise. Playing prepares the instance, so each test restores first, checks the
 * controls next and plays last. Sound is compared as well as values because a control can show the
 * right position while the processing behind it does not follow.
 */
#include "HostedPlugin.h"

namespace
{
using HostedPlugin::componentPartOf;
using HostedPlugin::hostStateWithComponentPart;
using HostedPlugin::restore;
using HostedPlugin::stateOf;

class HostedState : public HostedPluginTest
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    /** A grid position away from the default for each of the ten parameters, in table order. */
    static constexpr std::array<float, 10> moved { { 0.25f, 0.5f, 0.5f, 0.37f, 0.62f, 0.41f, 0.83f, 0.29f, 0.66f, 0.45f } };

    // Pairs moved[i] with entry i of the parameter table, so reordering or extending that table
    // means revising the positions too.
    static void moveAll (juce::AudioPluginInstance& instance)
    {
        for (size_t i = 0; i < moved.size(); ++i)
            set (instance, HostedPlugin::parameters[i].name, moved[i]);
    }

    static void expectMoved (juce::AudioPluginInstance& instance)
    {
        for (size_t i = 0; i < moved.size(); ++i)
        {
            const auto* parameter = findParameter (instance, HostedPlugin::parameters[i].name);
            // A failed ASSERT returns from this helper only; the calling test carries on with its
            // later checks.
            ASSERT_NE (parameter, nullptr);
            EXPECT_NEAR (parameter->getValue(), moved[i], 1.0e-6f) << HostedPlugin::parameters[i].name;
        }
    }

    /** What an instance makes of a fixed stretch of noise, from its first preparation on. */
    static juce::AudioBuffer<float> playNoise (juce::AudioPluginInstance& instance)
    {
        instance.prepareToPlay (sampleRate, blockSize);
        // Two results can be compared only because every call asks for the same noise: 24000
        // samples at 48 kHz.
        auto buffer = TestSignals::noise (2, static_cast<int> (sampleRate / 2), 0.5f);
        process (instance, buffer, blockSize);
        return buffer;
    }
};

TEST_F (HostedState, RestoresAllTenParametersIntoANewInstanceWhichThenSoundsTheSame)
{
    moveAll (*plugin);
    // Taken before the source instance plays, so the state comes from parameter changes alone.
    const auto state = stateOf (*plugin);

    auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    restore (*restored, state);

    expectMoved (*restored);
    for (const auto& expected : HostedPlugin::parameters)
        EXPECT_EQ (findParameter (*restored, expected.name)->getCurrentValueAsText(),
                   findParameter (*plugin, expected.name)->getCurrentValueAsText())
            << expected.name;

    EXPECT_EQ (restored->getBypassParameter()->getValue(), 0.0f);

    // The values reach the units, not only the controls.
    const auto original = playNoise (*plugin);
    // Neither instance was played before this, so both start from the same point and a difference
    // can only come from the restored settings.
    const auto copy = playNoise (*restored);
    EXPECT_LT (TestSignals::maxDifference (original, copy), 1.0e-6f);
}

TEST_F (HostedState, RestoresTheHostBypass)
{
    plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
    const auto state = stateOf (*plugin);

    auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    restore (*restored, state);
    EXPECT_EQ (restored->getBypassParameter()->getValue(), 1.0f);

    restored->prepareToPlay (sampleRate, blockSize);
    const auto input = TestSignals::noise (2, 4 * blockSize, 0.5f);
    auto output = input;
    process (*restored, output, blockSize);
    // Exact equality is intended: an active plug-in at its defaults doubles the signal, so a
    // bypass restored only on the control would show up here.
    EXPECT_EQ (TestSignals::maxDifference (output, input), 0.0f);
}

TEST_F (HostedState, GarbageStateChangesNothing)
{
    const auto realComponentPart = componentPartOf (stateOf (*plugin));
    ASSERT_GT (realComponentPart.getSize(), 0u);

    // Made from a new instance's own state, whose defaults differ from the moved values below.
    const auto ownStateWithValues = [&] (const juce::String& text)
    {
        // If the state cannot be decoded, the helper returns an empty block, which the size check
        // further down turns into a test failure.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (realComponentPart.getData(), static_cast<int> (realComponentPart.getSize()));
        juce::MemoryBlock result;
        if (xml == nullptr)
            return result;

        // Held in a std::function captured by reference, because a plain lambda cannot call itself
        // by name.
        std::function<void (juce::XmlElement&)> replace = [&] (juce::XmlElement& element)
        {
            // Only existing value attributes are overwritten. Element names and identifiers stay
            // intact, so the restoring code gets as far as reading the bad values.
            if (element.hasAttribute ("value"))
                element.setAttribute ("value", text);
            for (auto* child : element.getChildIterator())
                replace (*child);
        };
        replace (*xml);

        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    };

    // The fixed seed makes the same bytes on every run, so a failure can be repeated.
    juce::Random random (77);
    const auto randomBytes = [&random] (size_t size)
    {
        juce::MemoryBlock bytes (size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char> (random.nextInt (256));
        return bytes;
    };

    const auto foreignElement = []
    {
        juce::MemoryBlock result;
        juce::XmlElement foreign ("SomeOtherPlugin");
        foreign.setAttribute ("value", 1.0);
        juce::AudioProcessor::copyXmlToBinary (foreign, result);
        return result;
    }();

    const auto halfOfOwnState = juce::MemoryBlock (realComponentPart.getData(), realComponentPart.getSize() / 2);

    const auto textValues = ownStateWithValues ("loud");
    const auto nanValues = ownStateWithValues ("nan");
    // The NaN variant comes from the same helper and source, so checking one result covers
    // decoding for both.
    ASSERT_GT (textValues.getSize(), 0u) << "the stored state is JUCE binary XML";

    // The first case damages the whole host state; the others put a bad component part inside a
    // host state.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "random bytes for the whole host state", randomBytes (1000) },
        { "random bytes for the component", hostStateWithComponentPart (randomBytes (1000)) },
        { "an empty component state", hostStateWithComponentPart ({}) },
        { "the first half of a real component state", hostStateWithComponentPart (halfOfOwnState) },
        { "a real state with text for every value", hostStateWithComponentPart (textValues) },
        { "a real state with NaN for every value", hostStateWithComponentPart (nanValues) },
        { "another element's XML", hostStateWithComponentPart (foreignElement) },
    };

    // This instance gets the moved values but no garbage, so its output is what every case must
    // still produce.
    auto reference = createInstance();
    ASSERT_NE (reference, nullptr);
    moveAll (*reference);
    const auto expectedSound = playNoise (*reference);

    for (const auto& [name, garbage] : cases)
    {
        SCOPED_TRACE (name);
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        // Moving away from the defaults first exposes a failed restore that resets parameters as
        // well as one that writes bad values.
        moveAll (*instance);

        restore (*instance, garbage);

        expectMoved (*instance);
        EXPECT_EQ (instance->getBypassParameter()->getValue(), 0.0f);
        EXPECT_LT (TestSignals::maxDifference (playNoise (*instance), expectedSound), 1.0e-6f);
    }
}
} // namespace
