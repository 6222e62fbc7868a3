#pragma once

#include "SettingMailbox.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** The single-echo delay: the input delayed by up to one second (linear interpolation, no
    feedback), blended with the undelayed input by the wet proportion.

    The amount (0..1) sets the delay as a fraction of one second at the sample rate of the last
    prepare, and every setAmount writes that delay in samples ("%f", then a line feed) to the debug
    output. A new unit runs fully wet at a delay of 0, so it passes its input unchanged. An amount
    set before the first prepare is kept and applied by it. Later prepares keep the delay's length
    in samples until the next setAmount. The setters may be called from any thread at any time; a
    new setting reaches the audio at the start of the next block.

    A setter value that is not a finite number is ignored: the unit keeps its last setting.
*/
class OVIXDelay final : public juce::dsp::ProcessorBase
{
public:
    OVIXDelay() = default;
    ~OVIXDelay() override = default;

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    void reset() override;

    /** The wet proportion; the mixer clamps it to 0..1. */
    void setDryWet (float value);

    /** The delay as a fraction of one second; values outside 0..1 act as the nearer end. A value
        that is not finite is ignored and writes no line.
    */
    void setAmount (float value);

    /** The value last passed to setDryWet, 0 before the first call. */
    float getDryWet() const;

    /** The value last passed to setAmount, 0 before the first call. */
    float getAmount() const;

private:
    static constexpr int notPrepared = -1;

    SettingMailbox<float> dryWet { 0.0f };
    SettingMailbox<float> delayInSamples { 0.0f };

    // Read, never collected: the delay it maps to travels in delayInSamples.
    SettingMailbox<float> amount { 0.0f };

    // Published by prepare for the setters, which map amounts with it on their own thread.
    std::atomic<int> maxDelayInSamples { notPrepared };

    juce::dsp::DryWetMixer<float> mixer;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> delayLine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVIXDelay)
};
