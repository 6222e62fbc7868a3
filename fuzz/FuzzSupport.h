#pragma once

#include "OVIXProjectAudioProcessor.h"
#include "ParameterTable.h"

#include <juce_events/juce_events.h>

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// libFuzzer's entry points, which each fuzz target defines.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

/** What both fuzz targets share: JUCE's message machinery for the processor's parameter state,
    and the checks every input must pass.
*/
namespace Fuzz
{
/** Where failures are reported. libFuzzer, run with -close_fd_mask=2, silences standard error
    (the delay writes a debug line on every amount change) but keeps a copy for its own and the
    sanitizers' reports; this is the same kind of copy, taken before it silences anything.
*/
inline int reportDescriptor = STDERR_FILENO;

inline void initialise()
{
    // Never shut down: the list of JUCE's objects deleted at shutdown is a static made later, on
    // the first input, so it would be destroyed before a static initialiser could use it.
    static const auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    reportDescriptor = dup (STDERR_FILENO);
}

[[noreturn]] inline void fail (const juce::String& what)
{
    dprintf (reportDescriptor, "fuzz check failed: %s\n", what.toRawUTF8());
    std::abort();
}

/** Every parameter holds a finite value within its range, in plain and normalised form. */
inline void checkParameters (OVIXProjectAudioProcessor& processor, const char* when)
{
    for (const auto& definition : parameterTable)
    {
        auto* parameter = processor.getValueTreeState().getParameter (definition.id);
        const auto plain = processor.getValueTreeState().getRawParameterValue (definition.id)->load();
        const auto normalised = parameter->getValue();

        if (! std::isfinite (plain) || plain < definition.minimum || plain > definition.maximum || ! std::isfinite (normalised)
            || normalised < 0.0f || normalised > 1.0f)
            fail (juce::String (definition.id) + " is " + juce::String (plain) + " (normalised " + juce::String (normalised) + ") " + when);
    }
}
} // namespace Fuzz
