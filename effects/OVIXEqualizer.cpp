#include "OVIXEqualizer.h"

namespace
{
constexpr float lowShelfCorner = 200.0f;
constexpr float highShelfCorner = 5000.0f;
constexpr float shelfQ = 0.7f;
constexpr float gainFloorDecibels = -100.0f;

using Design = std::array<float, 6>;
using Designer = juce::dsp::IIR::ArrayCoefficients<float>;

// Numerator equal to denominator: passes every frequency unchanged.
constexpr Design flat { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };

// JUCE's array designs give the same coefficients as its allocating Coefficients::make* calls,
// so a band can be redesigned on the audio thread without touching the heap.
Design lowShelfDesign (double sampleRate, float decibels)
{
    return Designer::makeLowShelf (sampleRate, lowShelfCorner, shelfQ, juce::Decibels::decibelsToGain (decibels, gainFloorDecibels));
}

Design highShelfDesign (double sampleRate, float decibels)
{
    // At or below twice the corner the shelf has no stable design.
    if (sampleRate <= 2.0 * highShelfCorner)
        return flat;

    return Designer::makeHighShelf (sampleRate, highShelfCorner, shelfQ, juce::Decibels::decibelsToGain (decibels, gainFloorDecibels));
}
} // namespace

void OVIXEqualizer::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;

    lowShelf.prepare (spec);
    highShelf.prepare (spec);
    lowShelf.reset();
    highShelf.reset();

    setLowBandGain (0.0f);
    setHighBandGain (0.0f);
    installNewDesigns();
}

void OVIXEqualizer::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    installNewDesigns();
    lowShelf.process (context);
    highShelf.process (context);
}

void OVIXEqualizer::reset()
{
    lowShelf.reset();
    highShelf.reset();
}

void OVIXEqualizer::setLowBandGain (float decibels)
{
    lowBandGain.post (decibels);
}

void OVIXEqualizer::setHighBandGain (float decibels)
{
    highBandGain.post (decibels);
}

void OVIXEqualizer::installNewDesigns()
{
    // Assigning into the band's shared coefficient object changes every channel's filter at once
    // and reuses the object's storage.
    lowBandGain.collect ([this] (float decibels)
                         { *lowShelf.state = lowShelfDesign (sampleRate, decibels); });
    highBandGain.collect ([this] (float decibels)
                          { *highShelf.state = highShelfDesign (sampleRate, decibels); });
}
