/*
 * Keeps pointers to the five effect units and turns a parameter ID and its value into one call on
 * one of them. The processor fills the pointers in its constructor before registering this
 * listener, because the routing uses them without a null check. The processor also calls the
 * routing directly, to send all current values again after preparing the units.
 */
#include "APVTSListeners.h"

#include "ParameterTable.h"

void APVTSListeners::setEqualizer (OVIXEqualizer* unit)
{
    equalizer = unit;
}

void APVTSListeners::setDistortion (OVIXDistortion* unit)
{
    distortion = unit;
}

void APVTSListeners::setChorus (OVIXChorus* unit)
{
    chorus = unit;
}

void APVTSListeners::setDelay (OVIXDelay* unit)
{
    delay = unit;
}

void APVTSListeners::setReverb (OVIXReverb* unit)
{
    reverb = unit;
}

void APVTSListeners::parameterChanged (const juce::String& parameterID, float newValue)
{
    // The text is compared, not the address. DELAYAMOUNT fails seven comparisons before the eighth
    // calls the delay's setter.
    if (parameterID == ParameterIDs::eqLowBandGain)
        equalizer->setLowBandGain (newValue);
    else if (parameterID == ParameterIDs::eqHighBandGain)
        equalizer->setHighBandGain (newValue);
    else if (parameterID == ParameterIDs::distortionDrive)
        distortion->setDrive (newValue);
    else if (parameterID == ParameterIDs::distortionMix)
        distortion->setMix (newValue);
    else if (parameterID == ParameterIDs::chorusDryWet)
        chorus->setDryWet (newValue);
    else if (parameterID == ParameterIDs::chorusAmount)
        chorus->setAmount (newValue);
    else if (parameterID == ParameterIDs::delayDryWet)
        delay->setDryWet (newValue);
    else if (parameterID == ParameterIDs::delayAmount)
        delay->setAmount (newValue);
    else if (parameterID == ParameterIDs::reverbRoomSize)
        reverb->setRoomSize (newValue);
    else if (parameterID == ParameterIDs::reverbDryWet)
        reverb->setDryWet (newValue);
}
