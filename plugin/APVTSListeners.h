#pragma once

#include "OVIXChorus.h"
#include "OVIXDelay.h"
#include "OVIXDistortion.h"
#include "OVIXEqualizer.h"
#include "OVIXReverb.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Routes each parameter change, by its ID, to the one unit setter it drives, passing the plain
    value on unchanged. IDs it does not know are ignored.

    It refers to the units without owning them; all five must be set before the listener is
    registered. JUCE calls it on whichever thread changed the parameter, the audio thread included,
    so it only compares strings and calls one setter.
*/
class APVTSListeners final : public juce::AudioProcessorValueTreeState::Listener
{
public:
    APVTSListeners() = default;
    ~APVTSListeners() override = default;

    void setEqualizer (OVIXEqualizer* unit);
    void setDistortion (OVIXDistortion* unit);
    void setChorus (OVIXChorus* unit);
    void setDelay (OVIXDelay* unit);
    void setReverb (OVIXReverb* unit);

    void parameterChanged (const juce::String& parameterID, float newValue) override;

private:
    OVIXEqualizer* equalizer = nullptr;
    OVIXDistortion* distortion = nullptr;
    OVIXChorus* chorus = nullptr;
    OVIXDelay* delay = nullptr;
    OVIXReverb* reverb = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (APVTSListeners)
};
