#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** The tanh distortion: each sample x becomes x * (1 - mix) + tanh (x * drive) * mix, between an
    input and an output gain stage held at 0 dB.

    A new unit shapes fully (mix 1) at drive 1. The unit is memoryless and keeps drive and mix
    through prepare and reset. The setters may be called from any thread at any time; a new value
    applies in full from the next block, with no smoothing.
*/
class OVIXDistortion final : public juce::dsp::ProcessorBase
{
public:
    OVIXDistortion() = default;
    ~OVIXDistortion() override = default;

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    void reset() override;

    /** The factor applied before the tanh; any value is used as it is. */
    void setDrive (float newDrive);

    /** The share of the shaped signal, clamped to 0..1. */
    void setMix (float newMix);

private:
    std::atomic<float> drive { 1.0f };
    std::atomic<float> mix { 1.0f };
    juce::dsp::Gain<float> inputGain;
    juce::dsp::Gain<float> outputGain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVIXDistortion)
};
