/*
 * Loads the built plug-in as a VST3 host would and checks what it shows from outside: buses and
 * layouts, parameters and their texts, latency, tail and MIDI, and its editor. The fixture gives
 * each test a fresh instance in `plugin`, so a layout switch or a value changed in one test cannot
 * reach the next. Expected parameter names, order and defaults come from the table in
 * HostedPlugin, while the expected display texts are written out here as literals.
 */
#include "HostedPlugin.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow")
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{
using Set = juce::AudioChannelSet;

// Adds nothing to the base fixture; it gives these tests a suite name of their own, and the
// plug-in description is scanned once for that suite.
class HostedInterface : public HostedPluginTest
{
};

TEST_F (HostedInterface, OffersOneStereoInputAndOneStereoOutputBus)
{
    // These stop the test on a wrong count, because the lines below dereference bus 0 on each
    // side.
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);

    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_TRUE (plugin->getBus (true, 0)->isEnabled());
    EXPECT_TRUE (plugin->getBus (false, 0)->isEnabled());
}

TEST_F (HostedInterface, AcceptsMonoOrStereoWithTheSameSetOnBothSides)
{
    struct Case
    {
        const char* name;
        Set input, output;
        bool accepted;
    };

    // Equal sets are necessary but not sufficient: the 5.1 and LCR rows match on both sides and
    // must still be refused, while the mixed mono and stereo rows fail for differing.
    const Case cases[] = {
        { "mono to mono", Set::mono(), Set::mono(), true },
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), false },
        { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "5.1 to 5.1", Set::create5point1(), Set::create5point1(), false },
        { "LCR to LCR", Set::createLCR(), Set::createLCR(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Built anew on each pass because add() appends; a layout kept across passes would hold
        // two buses per side by the second case.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);

        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted);

        // Asking must not change the layout in use.
        EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), Set::stereo());
        EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), Set::stereo());
    }
}

TEST_F (HostedInterface, SwitchesToMonoAndBack)
{
    // With one bus per side, the total channel count equals the size of the set, so 1 and then 2
    // show that the switch really took effect in both directions.
    ASSERT_TRUE (HostedPlugin::applyLayout (*plugin, Set::mono()));
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 1);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 1);

    ASSERT_TRUE (HostedPlugin::applyLayout (*plugin, Set::stereo()));
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

TEST_F (HostedInterface, ListsTheTenParametersInOrderFollowedByBypass)
{
    const auto& hosted = plugin->getParameters();
    // Ten table entries plus the bypass make 11. Stopping here on a mismatch keeps the indexing
    // below within the list.
    ASSERT_EQ (hosted.size(), static_cast<int> (HostedPlugin::parameters.size()) + 1);

    for (size_t i = 0; i < HostedPlugin::parameters.size(); ++i)
    {
        const auto& expected = HostedPlugin::parameters[i];
        const auto* parameter = hosted[static_cast<int> (i)];
        SCOPED_TRACE (expected.textId);

        EXPECT_EQ (parameter->getName (1024), expected.name);
        // A host knows a parameter by its VST3 ID alone, and JUCE derives that from the text ID.
        EXPECT_EQ (plugin->getHostedParameter (static_cast<int> (i))->getParameterID(),
                   juce::String (HostedPlugin::vst3ParameterId (expected.textId)));
        // Defaults are compared in normalised form: an EQ gain's 0.75 on the range -60 to 20 is
        // -60 + 80 * 0.75 = 0 dB.
        EXPECT_FLOAT_EQ (parameter->getDefaultValue(), expected.defaultNormalised);
        EXPECT_FLOAT_EQ (parameter->getValue(), expected.defaultNormalised) << "a new instance starts at the defaults";
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_EQ (parameter->getLabel(), "");
    }

    auto* bypass = hosted.getLast();
    EXPECT_EQ (bypass->getName (1024), "Bypass");
    EXPECT_EQ (plugin->getBypassParameter(), bypass);
    // The ID is compared as decimal text, here 1652125811. Unlike the others, it is a fixed number
    // and not a hash of a text ID.
    EXPECT_EQ (plugin->getHostedParameter (hosted.size() - 1)->getParameterID(), juce::String (0x62797073u)) << "'byps'";
    EXPECT_EQ (bypass->getDefaultValue(), 0.0f);
    EXPECT_EQ (bypass->getValue(), 0.0f);
}

TEST_F (HostedInterface, ParameterTextsShowThePlainValueOnTheHundredthsGrid)
{
    struct Case
    {
        const char* name;
        // For example, 0.12345 on the drive's range of 1 to 15 gives 1 + 14 * 0.12345 = 2.7283,
        // shown as 2.73; 0.875 on a 0 to 1 range lies halfway between two steps and is expected to
        // go up to 0.88.
        float normalised;
        const char* text;
    };

    // Plain value = minimum + (maximum - minimum) * normalised, snapped to the 0.01 grid from the
    // minimum, printed with two decimals.
    const Case cases[] = {
        { "EqLowBandGain", 0.75f, "0.00" },
        { "EqLowBandGain", 0.0f, "-60.00" },
        { "EqLowBandGain", 1.0f, "20.00" },
        { "EqLowBandGain", 0.5f, "-20.00" },
        { "EqLowBandGain", 0.123f, "-50.16" },
        { "EqHighBandGain", 0.75f, "0.00" },
        { "EqHighBandGain", 0.25f, "-40.00" },
        { "DistortionDrive", 0.0f, "1.00" },
        { "DistortionDrive", 0.5f, "8.00" },
        { "DistortionDrive", 1.0f, "15.00" },
        { "DistortionDrive", 0.12345f, "2.73" },
        { "DistortionMix", 0.0f, "0.00" },
        { "DistortionMix", 0.004f, "0.00" },
        { "DistortionMix", 0.006f, "0.01" },
        { "DistortionMix", 0.5f, "0.50" },
        { "ChorusDryWet", 1.0f, "1.00" },
        { "ChorusAmount", 0.3333f, "0.33" },
        { "DelayDryWet", 0.999f, "1.00" },
        { "DelayAmount", 0.25f, "0.25" },
        { "ReverbRoomSize", 0.875f, "0.88" },
        { "ReverbDryWet", 0.07f, "0.07" },
        { "Bypass", 0.0f, "Off" },
        { "Bypass", 1.0f, "On" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (c.normalised));
        auto* parameter = findParameter (*plugin, c.name);
        ASSERT_NE (parameter, nullptr);
        // getText() converts the value passed in without setting the parameter, so the loop below
        // still finds the instance at its defaults.
        EXPECT_EQ (parameter->getText (c.normalised, 1024), c.text);
    }

    for (const auto& expected : HostedPlugin::parameters)
    {
        SCOPED_TRACE (expected.name);
        const auto* parameter = findParameter (*plugin, expected.name);
        ASSERT_NE (parameter, nullptr);
        // Drive is the exception because its normalised default of 0 means its minimum, 1; the
        // other defaults all come to a plain 0.
        EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String (expected.name) == "DistortionDrive" ? "1.00" : "0.00");
    }
}

TEST_F (HostedInterface, ReportsNoLatencyNoTailNoMidiAndSinglePrecisionOnly)
{
    plugin->prepareToPlay (48000.0, 512);

    // The hosted instance asks the plug-in for its tail only once it has a sample rate.
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_FALSE (plugin->supportsDoublePrecisionProcessing());

    // getExtensions() calls the visit method for the instance's own format, so the pointer stays
    // null unless this is a VST3 instance. It is borrowed from the instance and is not released
    // here.
    struct ComponentFinder : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } finder;
    plugin->getExtensions (finder);

    auto* component = finder.component;
    ASSERT_NE (component, nullptr);
    // Asks the VST3 component directly, where MIDI would appear as event buses, in addition to
    // JUCE's own answers above.
    EXPECT_EQ (component->getBusCount (Steinberg::Vst::kEvent, Steinberg::Vst::kInput), 0);
    EXPECT_EQ (component->getBusCount (Steinberg::Vst::kEvent, Steinberg::Vst::kOutput), 0);

    plugin->releaseResources();
}

TEST_F (HostedInterface, GenericEditorIsCreatedAndDestroyedOnRequest)
{
    // Each question creates the plug-in's editor view and releases it again; a second answer
    // needs the first editor to have gone.
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_TRUE (plugin->hasEditor());

    // Headless, JUCE's X11 calls fall back to doing nothing, so the host window still builds.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    // The editor belongs to the caller and is dereferenced below, so a null one must end the test.
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (plugin->getActiveEditor(), editor.get());

    // The host window takes the size the plug-in's editor asks for.
    EXPECT_GT (editor->getWidth(), 10);
    EXPECT_GT (editor->getHeight(), 10);

    // Deleting the editor makes it deregister from the instance, which clears the active editor.
    // This has to happen before the fixture destroys the plug-in, and it lets the last hasEditor()
    // open a view again.
    editor.reset();
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    EXPECT_TRUE (plugin->hasEditor());
}
} // namespace
