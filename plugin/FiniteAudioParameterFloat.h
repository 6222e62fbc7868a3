#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

/** A float parameter that a value which is not a finite number leaves where it was.

    JUCE's VST3 client passes a host's normalised value on as it comes, and JUCE's ranges clamp an
    infinity to their ends but let NaN through: the parameter would hold NaN, show it in the editor,
    store it in the state and hand it to its unit. Here a NaN is undone at once, before anyone is
    told of the change, so listeners see the parameter unchanged.
*/
class FiniteAudioParameterFloat final : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

private:
    void valueChanged (float newValue) override
    {
        if (std::isfinite (newValue))
        {
            lastFiniteValue.store (newValue);
            return;
        }

        // Through the base interface, whose setValue sets the value without notifying anyone.
        static_cast<juce::AudioProcessorParameter&> (*this).setValue (convertTo0to1 (lastFiniteValue.load()));
    }

    std::atomic<float> lastFiniteValue { get() };
};
