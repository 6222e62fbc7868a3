#pragma once

#include "OVIXChorus.h"
#include "OVIXDelay.h"
#include "OVIXDistortion.h"
#include "OVIXEqualizer.h"
#include "OVIXReverb.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

/** Every effect unit with a way to drive each of its setters, for the checks that every unit
    must pass alike (thread safety, no allocation while processing).
*/
struct UnitUnderTest
{
    using Setter = std::function<void (juce::dsp::ProcessorBase&, float position)>;

    std::string name;
    std::function<std::unique_ptr<juce::dsp::ProcessorBase>()> create;

    /** One entry per setter; position runs over 0..1 and each setter maps it onto its own range. */
    std::vector<Setter> setters;
};

/** Names the unit in test output instead of dumping its bytes. */
inline void PrintTo (const UnitUnderTest& unit, std::ostream* stream)
{
    *stream << unit.name;
}

namespace UnitCatalogue
{
template <typename Unit, typename... Setters>
UnitUnderTest entry (std::string name, Setters... setters)
{
    UnitUnderTest unit;
    unit.name = std::move (name);
    unit.create = []
    { return std::make_unique<Unit>(); };
    (unit.setters.push_back ([setters] (juce::dsp::ProcessorBase& base, float position)
                             { setters (static_cast<Unit&> (base), position); }),
     ...);
    return unit;
}

inline std::vector<UnitUnderTest> all()
{
    return {
        entry<OVIXEqualizer> (
            "Equalizer",
            [] (OVIXEqualizer& unit, float position)
            { unit.setLowBandGain (-60.0f + 80.0f * position); },
            [] (OVIXEqualizer& unit, float position)
            { unit.setHighBandGain (-60.0f + 80.0f * position); }),
        entry<OVIXDistortion> (
            "Distortion",
            [] (OVIXDistortion& unit, float position)
            { unit.setDrive (1.0f + 14.0f * position); },
            [] (OVIXDistortion& unit, float position)
            { unit.setMix (position); }),
        entry<OVIXChorus> (
            "Chorus",
            [] (OVIXChorus& unit, float position)
            { unit.setDryWet (position); },
            [] (OVIXChorus& unit, float position)
            { unit.setAmount (position); }),
        entry<OVIXDelay> (
            "Delay",
            [] (OVIXDelay& unit, float position)
            { unit.setDryWet (position); },
            [] (OVIXDelay& unit, float position)
            { unit.setAmount (position); }),
        entry<OVIXReverb> (
            "Reverb",
            [] (OVIXReverb& unit, float position)
            { unit.setRoomSize (position); },
            [] (OVIXReverb& unit, float position)
            { unit.setDryWet (position); }),
    };
}
} // namespace UnitCatalogue
