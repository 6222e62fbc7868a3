#pragma once

#include "SettingMailbox.h"

#include <juce_dsp/juce_dsp.h>

/** The reverb: JUCE's Reverb with two controls, dry/wet v (wet level v, dry level 1 - v) and room
    size r (room size r, width r / 2), damping fixed at 0.5 and no freeze.

    Channels 0 and 1 are processed as a stereo pair and any further channels are left alone; a
    one-channel block is processed with the reverb's mono routine. The setters may be called from
    any thread at any time; the whole parameter set reaches the reverb at the start of the next
    block and glides there as JUCE's reverb does. Settings survive prepare and reset.

    A setter value that is not a finite number is ignored: the unit keeps its last setting.
*/
class OVIXReverb final : public juce::dsp::ProcessorBase
{
public:
    OVIXReverb();
    ~OVIXReverb() override = default;

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    void reset() override;

    /** The wet level, held to 0..1; the dry level becomes 1 minus it. */
    void setDryWet (float value);

    /** The room size, held to 0..1; the stereo width becomes half of it. */
    void setRoomSize (float value);

    /** The value last passed to setDryWet, 0 before the first call. */
    float getDryWet() const;

    /** The value last passed to setRoomSize, 0 before the first call. */
    float getRoomSize() const;

private:
    void applyNewSettings();

    juce::Reverb reverb;
    juce::Reverb::Parameters reverbParameters;

    SettingMailbox<float> dryWet { 0.0f };
    SettingMailbox<float> roomSize { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVIXReverb)
};
