#pragma once

#include <array>

/** The IDs hosts know the parameters by; the layout, the listener registration and the routing all
    use these.
*/
namespace ParameterIDs
{
inline constexpr auto eqLowBandGain = "EQLOWBANDGAIN";
inline constexpr auto eqHighBandGain = "EQHIGHBANDGAIN";
inline constexpr auto distortionDrive = "DISTORTIONDRIVE";
inline constexpr auto distortionMix = "DISTORTIONMIX";
inline constexpr auto chorusDryWet = "CHORUSDRYWET";
inline constexpr auto chorusAmount = "CHORUSAMOUNT";
inline constexpr auto delayDryWet = "DELAYDRYWET";
inline constexpr auto delayAmount = "DELAYAMOUNT";
inline constexpr auto reverbRoomSize = "REVERBROOMSIZE";
inline constexpr auto reverbDryWet = "REVERBDRYWET";
} // namespace ParameterIDs

/** One automatable float parameter, held on a grid of 0.01 from its minimum. */
struct ParameterDefinition
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
};

/** The ten parameters, in the order hosts and the editor list them. */
inline constexpr std::array<ParameterDefinition, 10> parameterTable { {
    { ParameterIDs::eqLowBandGain, "EqLowBandGain", -60.0f, 20.0f, 0.0f },
    { ParameterIDs::eqHighBandGain, "EqHighBandGain", -60.0f, 20.0f, 0.0f },
    { ParameterIDs::distortionDrive, "DistortionDrive", 1.0f, 15.0f, 1.0f },
    { ParameterIDs::distortionMix, "DistortionMix", 0.0f, 1.0f, 0.0f },
    { ParameterIDs::chorusDryWet, "ChorusDryWet", 0.0f, 1.0f, 0.0f },
    { ParameterIDs::chorusAmount, "ChorusAmount", 0.0f, 1.0f, 0.0f },
    { ParameterIDs::delayDryWet, "DelayDryWet", 0.0f, 1.0f, 0.0f },
    { ParameterIDs::delayAmount, "DelayAmount", 0.0f, 1.0f, 0.0f },
    { ParameterIDs::reverbRoomSize, "ReverbRoomSize", 0.0f, 1.0f, 0.0f },
    { ParameterIDs::reverbDryWet, "ReverbDryWet", 0.0f, 1.0f, 0.0f },
} };
