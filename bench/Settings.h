#pragma once

#include "OVIXChorus.h"
#include "OVIXDelay.h"
#include "OVIXDistortion.h"
#include "OVIXEqualizer.h"
#include "OVIXReverb.h"

/** The settings every benchmark runs at: each unit doing real work rather than passing its input
    through, and the same values for a unit alone, its JUCE floor and the whole processor.
*/
namespace Settings
{
constexpr float lowBandGain = 6.0f;
constexpr float highBandGain = -9.0f;
constexpr float drive = 8.0f;
constexpr float distortionMix = 0.5f;
constexpr float chorusDryWet = 0.5f;
constexpr float chorusAmount = 0.5f;
constexpr float delayDryWet = 0.5f;
constexpr float delayAmount = 0.5f;
constexpr float roomSize = 0.7f;
constexpr float reverbDryWet = 0.5f;

inline void apply (OVIXEqualizer& unit)
{
    unit.setLowBandGain (lowBandGain);
    unit.setHighBandGain (highBandGain);
}

inline void apply (OVIXDistortion& unit)
{
    unit.setDrive (drive);
    unit.setMix (distortionMix);
}

inline void apply (OVIXChorus& unit)
{
    unit.setDryWet (chorusDryWet);
    unit.setAmount (chorusAmount);
}

inline void apply (OVIXDelay& unit)
{
    unit.setDryWet (delayDryWet);
    unit.setAmount (delayAmount);
}

inline void apply (OVIXReverb& unit)
{
    unit.setRoomSize (roomSize);
    unit.setDryWet (reverbDryWet);
}
} // namespace Settings
