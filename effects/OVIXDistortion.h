#pragma once

#include "SettingMailbox.h"

#include <juce_dsp/juce_dsp.h>

/** The tanh distortion: each sample x becomes x * (1 - mix) + tanh (x * drive) * mix, between an
    input and an output gain stage held at 0 dB.

    A new unit shapes fully (mix 1) at drive 1. The unit is memoryless and keeps drive and mix
    through prepare and reset. The setters may be called from any thread at any time; a new value
    applies in full from the next block, with no smoothing.

    A setter value that is not a finite number is ignored: the unit keeps its last setting.
*/
class OVIXDistortion final : public juce::dsp::ProcessorBase
{
public:
    OVIXDistortion() = default;
    ~OVIXDistortion() override = default;

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    void reset() override;

    /** The factor applied before the tanh; any finite value is used as it is. */
    void setDrive (float newDrive);

    /** The share of the shaped signal, clamped to 0..1. */
    void setMix (float newMix);

private:
    // Nothing is derived from them, so process reads the latest values at each block.
    SettingMailbox<float> drive { 1.0f };
    SettingMailbox<float> mix { 1.0f };
    juce::dsp::Gain<float> inputGain;
    juce::dsp::Gain<float> outputGain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVIXDistortion)
};
