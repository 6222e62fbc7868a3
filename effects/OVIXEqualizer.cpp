#include "OVIXEqualizer.h"

namespace
{
constexpr float lowShelfCorner = 200.0f;
constexpr float highShelfCorner = 5000.0f;
constexpr float shelfQ = 0.7f;
constexpr float gainFloorDecibels = -100.0f;
constexpr float designFloorDecibels = -300.0f;
constexpr float designCeilingDecibels = 300.0f;

using Design = std::array<float, 6>;
using Designer = juce::dsp::IIR::ArrayCoefficients<float>;

// Numerator equal to denominator: passes every frequency unchanged.
constexpr Design flat { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };

// A gain at or below the conversion floor comes out as a factor of 0, and a shelf designed for 0
// has no numerator and a double pole on the unit circle: silence from a fresh filter, but an
// undamped tone from any memory it holds. JUCE 8 raises the factor to -300 dB inside its designs;
// doing the same here gives every JUCE version that same design. At the other end a few hundred
// decibels overflow the factor, and the design, to infinity; +300 dB still boosts far beyond
// anything audible while keeping every coefficient finite.
float shelfGainFactor (float decibels)
{
    return juce::jlimit (juce::Decibels::decibelsToGain (designFloorDecibels, designFloorDecibels - 1.0f),
                         juce::Decibels::decibelsToGain (designCeilingDecibels),
                         juce::Decibels::decibelsToGain (decibels, gainFloorDecibels));
}

// JUCE's array designs give the same coefficients as its allocating Coefficients::make* calls,
// so a band can be redesigned on the audio thread without touching the heap.
Design lowShelfDesign (double sampleRate, float decibels)
{
    return Designer::makeLowShelf (sampleRate, lowShelfCorner, shelfQ, shelfGainFactor (decibels));
}

Design highShelfDesign (double sampleRate, float decibels)
{
    // At or below twice the corner the shelf has no stable design.
    if (sampleRate <= 2.0 * highShelfCorner)
        return flat;

    return Designer::makeHighShelf (sampleRate, highShelfCorner, shelfQ, shelfGainFactor (decibels));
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
