#pragma once

#include "SettingMailbox.h"

#include <juce_dsp/juce_dsp.h>

/** The two-voice chorus: two fully wet JUCE chorus voices process the same input, their outputs
    are summed without scaling, and the sum is blended with the input by the wet proportion.

    The amount (0..1) sets both voices at once: rates 3 * amount Hz and 0.3 Hz above it, depth
    0.1 * amount. Every prepare returns the voices to amount 0, while the wet proportion carries
    over. A new unit runs fully wet. The setters may be called from any thread at any time; a new
    setting reaches the voices and the mixer at the start of the next block.

    A setter value that is not a finite number is ignored: the unit keeps its last setting.
*/
class OVIXChorus final : public juce::dsp::ProcessorBase
{
public:
    OVIXChorus() = default;
    ~OVIXChorus() override = default;

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    void reset() override;

    /** The wet proportion; the mixer clamps it to 0..1. */
    void setDryWet (float value);

    /** The rate and depth amount; values outside 0..1 act as the nearer end. */
    void setAmount (float value);

    /** The value last passed to setDryWet, 0 before the first call. */
    float getDryWet() const;

    /** The value last passed to setAmount, 0 before the first call. */
    float getAmount() const;

private:
    void setVoices (float amountToUse);
    void applyNewSettings();

    SettingMailbox<float> dryWet { 0.0f };
    SettingMailbox<float> amount { 0.0f };
    juce::dsp::Chorus<float> chorus1;
    juce::dsp::Chorus<float> chorus2;
    juce::dsp::DryWetMixer<float> mixer;
    juce::NormalisableRange<float> rateRange { 0.0f, 3.0f };
    juce::NormalisableRange<float> depthRange { 0.0f, 0.1f };

    // The voices' outputs, sized by prepare so that process never allocates.
    juce::AudioBuffer<float> voice1Output;
    juce::AudioBuffer<float> voice2Output;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVIXChorus)
};
