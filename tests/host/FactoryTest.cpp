/*
 * Checks how the built VST3 plug-in presents itself to a host, at two levels. The Vst3Factory
 * tests load the module binary by hand through Vst3Module, read the class list from its factory
 * and compare names, versions and IDs. The HostScan test takes the ordinary way through JUCE's
 * hosting, first scanning the bundle and then creating an instance. Loading by hand has a strict
 * order: open the library, enter the module, get the factory, and undo it all in reverse.
 */
#include "HostedPlugin.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow")
#include <pluginterfaces/base/ipluginbase.h>
#if JUCE_MAJOR_VERSION >= 8
#include <pluginterfaces/base/iplugincompatibility.h>
#include <public.sdk/source/common/memorystream.h>
#endif
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <map>

namespace
{
// The SDK and JUCE use different types for a 16-bit character, hence the cast. The text must end
// in a zero, since no length is passed.
juce::String fromUtf16 (const Steinberg::char16* text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

/** The plug-in's module binary, opened and entered the way a VST3 host does it, for one test. */
class Vst3Module
{
public:
    // A constructor cannot report a failed test, so trouble shows in the fields instead: entered
    // stays false or factory stays null, and SetUp checks both before a test body runs.
    Vst3Module()
    {
        if (! library.open (OVIX_VST3_MODULE_BINARY))
            return;

#if JUCE_LINUX || JUCE_BSD
        using EntryFunction = bool (PLUGIN_API*) (void*);
        const auto entry = reinterpret_cast<EntryFunction> (library.getFunction ("ModuleEntry"));
        // On Linux and BSD the entry function takes the library's native handle, while the Windows
        // one takes no argument. A missing function leaves entered false without a call through a
        // null pointer.
        entered = entry != nullptr && entry (library.getNativeHandle());
#elif JUCE_WINDOWS
        using EntryFunction = bool (PLUGIN_API*)();
        const auto entry = reinterpret_cast<EntryFunction> (library.getFunction ("InitDll"));
        entered = entry != nullptr && entry();
#endif

        using GetFactoryFunction = Steinberg::IPluginFactory*(PLUGIN_API*) ();
        if (const auto getFactory = reinterpret_cast<GetFactoryFunction> (library.getFunction ("GetPluginFactory")))
            factory = getFactory();
    }

    // The factory's code lives in the library, so it must be released before the module is left
    // and the library closed. Leaving is done only after a successful entry, to keep the two calls
    // paired.
    ~Vst3Module()
    {
        if (factory != nullptr)
            factory->release();

        if (entered)
        {
#if JUCE_LINUX || JUCE_BSD
            const char* exitName = "ModuleExit";
#else
            const char* exitName = "ExitDll";
#endif
            using ExitFunction = bool (PLUGIN_API*)();
            if (const auto exit = reinterpret_cast<ExitFunction> (library.getFunction (exitName)))
                exit();
        }

        library.close();
    }

    bool exports (const char* name) { return library.getFunction (name) != nullptr; }

    bool entered = false;
    // Holds the reference that GetPluginFactory handed out; the destructor gives it back. Tests
    // borrow the pointer and must not release it.
    Steinberg::IPluginFactory* factory = nullptr;

private:
    juce::DynamicLibrary library;

    JUCE_DECLARE_NON_COPYABLE (Vst3Module)
};

/** One factory class as both the 8-bit and the Unicode class info give it. */
struct FactoryClass
{
    Steinberg::PClassInfo2 ascii;
    Steinberg::PClassInfoW unicode;

    /** The last two words of the class ID, which JUCE fills with the two plug-in codes. */
    std::pair<juce::uint32, juce::uint32> codeWords() const
    {
        // Puts four bytes together with the first as the highest, so 4D 61 6E 75 reads as
        // 0x4D616E75. The cast to an unsigned byte matters where char is signed: a byte of 0x80 or
        // more would otherwise spread ones over the higher bytes.
        const auto wordAt = [this] (int offset)
        {
            juce::uint32 word = 0;
            for (int i = offset; i < offset + 4; ++i)
                word = (word << 8) | static_cast<juce::uint8> (ascii.cid[i]);
            return word;
        };
        return { wordAt (8), wordAt (12) };
    }
};

// A successful query adds a reference, so the caller must release the pointer it gets. A refusal
// gives null and leaves nothing to release.
template <typename Interface>
Interface* query (Steinberg::FUnknown& object, const Steinberg::TUID iid)
{
    void* result = nullptr;
    return object.queryInterface (iid, &result) == Steinberg::kResultOk ? static_cast<Interface*> (result) : nullptr;
}

class Vst3Factory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, which is why the tests use
        // module.factory without a null check. The module is a member of the fixture, so each test
        // loads it anew.
        ASSERT_TRUE (module.entered) << "could not open and enter " << OVIX_VST3_MODULE_BINARY;
        ASSERT_NE (module.factory, nullptr);
    }

    /** Every class the factory lists, by category. */
    std::multimap<std::string, FactoryClass> readClasses()
    {
        auto* factory2 = query<Steinberg::IPluginFactory2> (*module.factory, Steinberg::IPluginFactory2_iid);
        auto* factory3 = query<Steinberg::IPluginFactory3> (*module.factory, Steinberg::IPluginFactory3_iid);
        std::multimap<std::string, FactoryClass> classes;

        if (factory2 == nullptr || factory3 == nullptr)
        {
            // ASSERT macros return without a value and cannot be used in a function that returns a
            // map. Recording the failure and carrying on also lets the code below release
            // whichever interface was obtained.
            ADD_FAILURE() << "the factory offers no IPluginFactory2 and IPluginFactory3";
        }
        else
        {
            for (Steinberg::int32 i = 0; i < module.factory->countClasses(); ++i)
            {
                FactoryClass entry;
                EXPECT_EQ (factory2->getClassInfo2 (i, &entry.ascii), Steinberg::kResultOk);
                EXPECT_EQ (factory3->getClassInfoUnicode (i, &entry.unicode), Steinberg::kResultOk);
                // The multimap keeps entries with the same category side by side, so a class
                // listed twice shows up as a count of 2 and does not vanish.
                classes.emplace (entry.ascii.category, entry);
            }
        }

        if (factory2 != nullptr)
            factory2->release();
        if (factory3 != nullptr)
            factory3->release();

        return classes;
    }

    Vst3Module module;
};

TEST_F (Vst3Factory, ModuleExportsTheVst3EntryPoints)
{
    EXPECT_TRUE (module.exports ("GetPluginFactory"));
#if JUCE_LINUX || JUCE_BSD
    EXPECT_TRUE (module.exports ("ModuleEntry"));
    EXPECT_TRUE (module.exports ("ModuleExit"));
#elif JUCE_WINDOWS
    EXPECT_TRUE (module.exports ("InitDll"));
    EXPECT_TRUE (module.exports ("ExitDll"));
#endif
}

TEST_F (Vst3Factory, FactoryInfoNamesTheVendor)
{
    Steinberg::PFactoryInfo info;
    ASSERT_EQ (module.factory->getFactoryInfo (&info), Steinberg::kResultOk);

    EXPECT_STREQ (info.vendor, "quillomark");
    EXPECT_STREQ (info.email, "");
    EXPECT_STREQ (info.url, OVIX_EXPECTED_VENDOR_WEBSITE);
    EXPECT_EQ (info.flags, 16) << "kUnicode alone";
}

TEST_F (Vst3Factory, AudioModuleAndControllerClassesDescribeTheEffect)
{
    const auto classes = readClasses();

    for (const auto* category : { "Audio Module Class", "Component Controller Class" })
    {
        SCOPED_TRACE (category);
        // The fatal check comes before find, whose result is used without comparing it with the
        // end. It also covers the two lookups after the loop, since a failure here ends the test.
        ASSERT_EQ (classes.count (category), 1u);
        const auto& entry = classes.find (category)->second;

        EXPECT_STREQ (entry.ascii.name, "OVIXProject");
        EXPECT_STREQ (entry.ascii.vendor, "quillomark");
        EXPECT_STREQ (entry.ascii.version, "1.0.0");
        EXPECT_STREQ (entry.ascii.sdkVersion, "VST 3.7.12");
        EXPECT_STREQ (entry.ascii.subCategories, "Fx");
        EXPECT_EQ (entry.ascii.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (entry.ascii.classFlags, 0u);

        // Even in the Unicode info the category and subcategories are 8-bit text and compare
        // directly; the name, vendor and the two versions are 16-bit and go through fromUtf16.
        EXPECT_STREQ (entry.unicode.category, category);
        EXPECT_EQ (fromUtf16 (entry.unicode.name), "OVIXProject");
        EXPECT_EQ (fromUtf16 (entry.unicode.vendor), "quillomark");
        EXPECT_EQ (fromUtf16 (entry.unicode.version), "1.0.0");
        EXPECT_EQ (fromUtf16 (entry.unicode.sdkVersion), "VST 3.7.12");
        EXPECT_STREQ (entry.unicode.subCategories, "Fx");
        EXPECT_EQ (entry.unicode.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (std::memcmp (entry.unicode.cid, entry.ascii.cid, sizeof (Steinberg::TUID)), 0);

        // Hosts keep class IDs in their projects; these come from the manufacturer and plug-in codes.
        EXPECT_EQ (entry.codeWords().first, 0x4D616E75u) << "'Manu'";
        EXPECT_EQ (entry.codeWords().second, 0x4F756777u) << "'Ougw'";
    }

    const auto& component = classes.find ("Audio Module Class")->second;
    const auto& controller = classes.find ("Component Controller Class")->second;
    // Both classes carry the same two codes in their last eight bytes, so the difference has to
    // lie in the first eight.
    EXPECT_NE (std::memcmp (component.ascii.cid, controller.ascii.cid, sizeof (Steinberg::TUID)), 0);
}

#if JUCE_MAJOR_VERSION >= 8
// JUCE 8's VST3 client adds a compatibility class; the plug-in replaces no other plug-in, so its
// list is empty.
TEST_F (Vst3Factory, CompatibilityClassListsNoReplacedPlugins)
{
    const auto classes = readClasses();
    ASSERT_EQ (classes.count ("Plugin Compatibility Class"), 1u);
    const auto& entry = classes.find ("Plugin Compatibility Class")->second;

    void* instance = nullptr;
    // On success the instance comes with a reference that belongs to the test, released once the
    // JSON has been written. The stream keeps its own bytes, so reading them afterwards is fine.
    ASSERT_EQ (module.factory->createInstance (entry.ascii.cid, Steinberg::IPluginCompatibility_iid, &instance), Steinberg::kResultOk);
    ASSERT_NE (instance, nullptr);
    auto* compatibility = static_cast<Steinberg::IPluginCompatibility*> (instance);

    Steinberg::MemoryStream stream;
    EXPECT_EQ (compatibility->getCompatibilityJSON (&stream), Steinberg::kResultOk);
    compatibility->release();

    const juce::String json (stream.getData(), static_cast<size_t> (stream.getSize()));
    const auto parsed = juce::JSON::parse (json);
    // Text that does not parse gives a value that is no array, and its size would be 0 as well, so
    // the type has to be checked before the size.
    ASSERT_TRUE (parsed.isArray()) << json;
    EXPECT_EQ (parsed.size(), 0) << json;
}
#endif

TEST_F (Vst3Factory, ListsNoClassesBeyondModuleControllerAndCompatibility)
{
    // The other tests look up categories they know; this one walks the whole list, so a class of
    // an unexpected category fails here.
    for (const auto& [category, entry] : readClasses())
    {
        SCOPED_TRACE (category);
        EXPECT_TRUE (category == "Audio Module Class" || category == "Component Controller Class" || category == "Plugin Compatibility Class");

        // Older JUCE versions list no compatibility class; where there is one it carries the
        // plug-in's name and versions like the others.
        if (category == "Plugin Compatibility Class")
        {
            EXPECT_STREQ (entry.ascii.name, "OVIXProject");
            EXPECT_STREQ (entry.ascii.version, "1.0.0");
            EXPECT_STREQ (entry.ascii.sdkVersion, "VST 3.7.12");
            EXPECT_EQ (entry.ascii.cardinality, 0x7FFFFFFF);
        }
    }
}

TEST (HostScan, FindsOneStereoEffectNamedOVIXProjectByQuillomark)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, HostedPlugin::bundlePath());

    // The scan must yield a single plug-in although the factory lists several classes, because the
    // controller and compatibility classes are not effects of their own.
    ASSERT_EQ (found.size(), 1);
    const auto& description = *found[0];

    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.fileOrIdentifier, juce::File (HostedPlugin::bundlePath()).getFullPathName());
    EXPECT_EQ (description.name, "OVIXProject");
    EXPECT_EQ (description.descriptiveName, "OVIXProject");
    EXPECT_EQ (description.manufacturerName, "quillomark");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_FALSE (description.isInstrument);
#if JUCE_MAJOR_VERSION >= 8
    // JUCE 8 describes the bundle from its moduleinfo.json, which holds no channel counts.
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 0);
#else
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
#endif

    // What every version shows once the plug-in is loaded.
    juce::AudioPluginFormatManager formats;
    // The manager takes ownership of the format, so the bare new needs no matching delete.
    formats.addFormat (new juce::VST3PluginFormat());
    juce::String error;
    const auto instance = formats.createPluginInstance (description, 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
}
} // namespace
