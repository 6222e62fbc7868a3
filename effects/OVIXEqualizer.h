#pragma once

#include "SettingMailbox.h"

#include <juce_dsp/juce_dsp.h>

/** The two-band shelving equaliser: a second-order low shelf at 200 Hz, then a second-order high
    shelf at 5000 Hz, each with a gain in decibels, on every channel of the block.

    Every prepare returns both bands to 0 dB at the new sample rate; a gain set before it does not
    survive it. The setters may be called from any thread at any time: the new shelf is designed
    for the sample rate of the last prepare and replaces the old one at the start of the next
    block, with no crossfade and without clearing the filters' memory.

    A setter value that is not a finite number is ignored: the unit keeps its last setting.
*/
class OVIXEqualizer final : public juce::dsp::ProcessorBase
{
public:
    OVIXEqualizer() = default;
    ~OVIXEqualizer() override = default;

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    void reset() override;

    /** The low band's gain in decibels. */
    void setLowBandGain (float decibels);

    /** The high band's gain in decibels. At sample rates of 10 kHz or less, where the 5000 Hz
        corner is not below half the sample rate, the high band stays flat.
    */
    void setHighBandGain (float decibels);

private:
    using Band = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    void installNewDesigns();

    double sampleRate = 44100.0;
    Band lowShelf;
    Band highShelf;

    SettingMailbox<float> lowBandGain { 0.0f };
    SettingMailbox<float> highBandGain { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVIXEqualizer)
};
