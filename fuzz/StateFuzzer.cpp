#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

// Restores a state from arbitrary bytes, then saves it and restores the save into a new processor:
// no crash, no leak, every parameter within its range, and the save brings back what it saved.

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    Fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return -1;

    OVIXProjectAudioProcessor processor;
    processor.setStateInformation (data, static_cast<int> (size));
    Fuzz::checkParameters (processor, "after restoring the input");

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    OVIXProjectAudioProcessor restored;
    restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    Fuzz::checkParameters (restored, "after restoring a save");

    for (const auto& definition : parameterTable)
    {
        const auto before = processor.getValueTreeState().getParameter (definition.id)->getValue();
        const auto after = restored.getValueTreeState().getParameter (definition.id)->getValue();
        if (before != after)
            Fuzz::fail (juce::String (definition.id) + " was saved at " + juce::String (before) + " and restored at " + juce::String (after));
    }

    return 0;
}
