#include "OVIXEqualizer.h"
#include "UnitDriving.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using namespace TestSignals;

enum class Band
{
    low,
    high
};

std::string nameOf (Band band) { return band == Band::low ? "Low" : "High"; }

void PrintTo (Band band, std::ostream* stream) { *stream << nameOf (band) << " band"; }

void setGain (OVIXEqualizer& unit, Band band, float decibels)
{
    if (band == Band::low)
        unit.setLowBandGain (decibels);
    else
        unit.setHighBandGain (decibels);
}

juce::dsp::ProcessSpec specFor (double sampleRate, int numChannels, int blockSize = 512)
{
    return { sampleRate, static_cast<juce::uint32> (blockSize), static_cast<juce::uint32> (numChannels) };
}

/** A second-order shelf from the RBJ audio-EQ cookbook, designed and evaluated in double precision
    as the reference the unit's single-precision filters are held to. The unit's shelves have their
    corners at 200 Hz and 5000 Hz and a Q of 0.7 in single precision.
*/
struct ReferenceShelf
{
    ReferenceShelf (Band band, double sampleRate, double decibels)
    {
        const auto q = static_cast<double> (0.7f);
        const auto corner = band == Band::low ? 200.0 : 5000.0;
        const auto a = std::pow (10.0, decibels / 40.0);
        const auto w0 = juce::MathConstants<double>::twoPi * corner / sampleRate;
        const auto cosw0 = std::cos (w0);
        const auto twoSqrtAAlpha = 2.0 * std::sqrt (a) * std::sin (w0) / (2.0 * q);

        double a0;
        if (band == Band::low)
        {
            b0 = a * ((a + 1.0) - (a - 1.0) * cosw0 + twoSqrtAAlpha);
            b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * cosw0);
            b2 = a * ((a + 1.0) - (a - 1.0) * cosw0 - twoSqrtAAlpha);
            a0 = (a + 1.0) + (a - 1.0) * cosw0 + twoSqrtAAlpha;
            a1 = -2.0 * ((a - 1.0) + (a + 1.0) * cosw0);
            a2 = (a + 1.0) + (a - 1.0) * cosw0 - twoSqrtAAlpha;
        }
        else
        {
            b0 = a * ((a + 1.0) + (a - 1.0) * cosw0 + twoSqrtAAlpha);
            b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cosw0);
            b2 = a * ((a + 1.0) + (a - 1.0) * cosw0 - twoSqrtAAlpha);
            a0 = (a + 1.0) - (a - 1.0) * cosw0 + twoSqrtAAlpha;
            a1 = 2.0 * ((a - 1.0) - (a + 1.0) * cosw0);
            a2 = (a + 1.0) - (a - 1.0) * cosw0 - twoSqrtAAlpha;
        }

        b0 /= a0;
        b1 /= a0;
        b2 /= a0;
        a1 /= a0;
        a2 /= a0;
    }

    double magnitudeInDecibels (double frequency, double sampleRate) const
    {
        const auto z1 = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / sampleRate);
        const auto z2 = z1 * z1;
        return 20.0 * std::log10 (std::abs ((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2)));
    }

    double b0, b1, b2, a1, a2;
};

/** The reference shelf run as a transposed direct-form II filter in double precision, whose
    coefficients can be swapped between samples while its memory carries on.
*/
struct ReferenceFilter
{
    double process (double x)
    {
        const auto y = shelf.b0 * x + s1;
        s1 = shelf.b1 * x - shelf.a1 * y + s2;
        s2 = shelf.b2 * x - shelf.a2 * y;
        return y;
    }

    ReferenceShelf shelf;
    double s1 = 0.0, s2 = 0.0;
};

// The flat design is exact only up to the rounding of its normalised coefficients.
constexpr float flatTolerance = 1.0e-6f;

// How far the unit's single-precision filters may stray from the double-precision reference.
constexpr double magnitudeToleranceDb = 0.05;

// Deep in a -60 dB low shelf the response rests on the small difference of nearly equal
// coefficients, so their single-precision rounding shows there, the more the higher the rate.
constexpr double deepLowShelfToleranceDb = 0.2;

void expectFlat (OVIXEqualizer& unit, int numChannels, const std::string& when)
{
    const auto input = noise (numChannels, 8192);
    auto output = input;
    processInBlocks (unit, output, 512);
    EXPECT_LE (maxDifference (input, output), flatTolerance) << when;
}

//==============================================================================
class EqualizerRightAfterPrepare : public ::testing::TestWithParam<double>
{
};

TEST_P (EqualizerRightAfterPrepare, PassesTheInputUnchanged)
{
    OVIXEqualizer unit;
    unit.prepare (specFor (GetParam(), 2));
    expectFlat (unit, 2, "right after prepare");
}

INSTANTIATE_TEST_SUITE_P (RatesAbove10kHz,
                          EqualizerRightAfterPrepare,
                          ::testing::Values (11025.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0),
                          [] (const auto& testInfo)
                          { return std::to_string (juce::roundToInt (testInfo.param)) + "Hz"; });

//==============================================================================
struct MagnitudePoint
{
    Band band;
    float gainDb;
    double sampleRate;
    double frequency;
    double aboutDb; // the round figure the response should show here
    double aboutToleranceDb;
    double referenceToleranceDb = magnitudeToleranceDb;
};

void PrintTo (const MagnitudePoint& point, std::ostream* stream)
{
    *stream << nameOf (point.band) << " band at " << point.gainDb << " dB, " << point.frequency << " Hz at " << point.sampleRate << " Hz";
}

class EqualizerMagnitude : public ::testing::TestWithParam<MagnitudePoint>
{
};

TEST_P (EqualizerMagnitude, MatchesTheCookbookShelfAtThisFrequency)
{
    const auto& point = GetParam();
    OVIXEqualizer unit;
    unit.prepare (specFor (point.sampleRate, 2));
    setGain (unit, point.band, point.gainDb);

    const auto reference = ReferenceShelf (point.band, point.sampleRate, point.gainDb).magnitudeInDecibels (point.frequency, point.sampleRate);

    for (auto measured : gainsInDecibels (unit, 2, point.frequency, point.sampleRate))
    {
        EXPECT_NEAR (measured, reference, point.referenceToleranceDb);
        EXPECT_NEAR (measured, point.aboutDb, point.aboutToleranceDb);
    }
}

INSTANTIATE_TEST_SUITE_P (
    CornersAndEnds,
    EqualizerMagnitude,
    ::testing::Values (
        // The deepest cut: half of it at the corner, nearly all of it far into the band, and a
        // fading shoulder a decade away on the other side.
        MagnitudePoint { Band::low, -60.0f, 44100.0, 200.0, -30.0, 0.01 },
        MagnitudePoint { Band::low, -60.0f, 44100.0, 20.0, -60.0, 0.5, deepLowShelfToleranceDb },
        MagnitudePoint { Band::low, -60.0f, 44100.0, 2000.0, -0.45, 0.05 },
        MagnitudePoint { Band::high, -60.0f, 44100.0, 5000.0, -30.0, 0.01 },
        MagnitudePoint { Band::high, -60.0f, 44100.0, 500.0, -0.4, 0.1 },
        MagnitudePoint { Band::high, -60.0f, 44100.0, 21000.0, -60.0, 0.5 },
        // The highest boost.
        MagnitudePoint { Band::low, 20.0f, 44100.0, 200.0, 10.0, 0.01 },
        MagnitudePoint { Band::low, 20.0f, 44100.0, 10.0, 20.0, 0.05 },
        MagnitudePoint { Band::high, 20.0f, 44100.0, 5000.0, 10.0, 0.01 },
        MagnitudePoint { Band::high, 20.0f, 44100.0, 21000.0, 20.0, 0.05 },
        // The corners stay where they are at other sample rates.
        MagnitudePoint { Band::low, -60.0f, 96000.0, 200.0, -30.0, 0.01 },
        MagnitudePoint { Band::low, -60.0f, 96000.0, 20.0, -60.0, 0.5, deepLowShelfToleranceDb },
        MagnitudePoint { Band::high, 20.0f, 96000.0, 5000.0, 10.0, 0.01 },
        MagnitudePoint { Band::low, 20.0f, 48000.0, 200.0, 10.0, 0.01 },
        MagnitudePoint { Band::high, -60.0f, 48000.0, 5000.0, -30.0, 0.01 },
        // Below 10 kHz the low band still works.
        MagnitudePoint { Band::low, -60.0f, 8000.0, 200.0, -30.0, 0.01 }),
    [] (const auto& testInfo)
    {
        const auto& p = testInfo.param;
        return nameOf (p.band) + (p.gainDb < 0 ? "Minus" : "Plus") + std::to_string (juce::roundToInt (std::abs (p.gainDb))) + "dB_"
               + std::to_string (juce::roundToInt (p.frequency)) + "Hz_At" + std::to_string (juce::roundToInt (p.sampleRate));
    });

//==============================================================================
struct DeepCut
{
    Band band;
    float gainDb;
};

class EqualizerBelowTheConversionFloor : public ::testing::TestWithParam<DeepCut>
{
};

// The far end of each band: 0 Hz for the low shelf, half the sample rate for the high shelf.
juce::AudioBuffer<float> farEndTone (Band band, int numSamples)
{
    juce::AudioBuffer<float> buffer (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample (0, i, band == Band::low || i % 2 == 0 ? 1.0f : -1.0f);
    return buffer;
}

double peakFrom (const juce::AudioBuffer<float>& buffer, int start)
{
    double peak = 0.0;
    for (int i = start; i < buffer.getNumSamples(); ++i)
        peak = juce::jmax (peak, static_cast<double> (std::abs (buffer.getSample (0, i))));
    return peak;
}

TEST_P (EqualizerBelowTheConversionFloor, CutsTheFarEndOfTheBandFarBelowTheDeepestParameterValue)
{
    // The design aims at -300 dB, which single-precision coefficients cannot hold: their rounding
    // leaves a residue near 90 dB down at the high band's far end and near 180 dB down at the low
    // band's. What holds is a finite output cut well below the -60 dB the parameter can reach.
    constexpr double minimumCutDb = 70.0;

    OVIXEqualizer unit;
    unit.prepare (specFor (44100.0, 1));
    setGain (unit, GetParam().band, GetParam().gainDb);

    auto output = farEndTone (GetParam().band, 44100);
    processInBlocks (unit, output, 512);

    ASSERT_TRUE (allFinite (output));
    EXPECT_LE (peakFrom (output, 22050), std::pow (10.0, -minimumCutDb / 20.0));
}

INSTANTIATE_TEST_SUITE_P (BothBands,
                          EqualizerBelowTheConversionFloor,
                          ::testing::Values (DeepCut { Band::low, -100.0f },
                                             DeepCut { Band::low, -150.0f },
                                             DeepCut { Band::low, -1000.0f },
                                             DeepCut { Band::high, -100.0f },
                                             DeepCut { Band::high, -150.0f },
                                             DeepCut { Band::high, -1000.0f }),
                          [] (const auto& testInfo)
                          { return nameOf (testInfo.param.band) + "Minus" + std::to_string (juce::roundToInt (-testInfo.param.gainDb)) + "dB"; });

TEST (EqualizerTest, LowBandCutBelowTheFloorLetsTheFilterMemoryDieAway)
{
    // A shelf designed for a factor of exactly 0 has no numerator and a double pole at half the
    // sample rate: fed from the memory of an earlier design, it would ring on undamped.
    for (const auto earlierGain : { -20.0f, 20.0f })
    {
        OVIXEqualizer unit;
        unit.prepare (specFor (44100.0, 1));
        unit.setLowBandGain (earlierGain);
        auto signal = noise (1, 4096);
        processInBlocks (unit, signal, 512);

        unit.setLowBandGain (-100.0f);
        auto tail = silence (1, 44100);
        processInBlocks (unit, tail, 512);

        EXPECT_TRUE (allFinite (tail)) << "after " << earlierGain << " dB";
        EXPECT_LE (peakFrom (tail, 22050), 1.0e-6) << "after " << earlierGain << " dB";
    }
}

TEST (EqualizerTest, LowBandCutBelowTheFloorStillPassesTheTopOfTheSpectrum)
{
    OVIXEqualizer unit;
    unit.prepare (specFor (44100.0, 1));
    unit.setLowBandGain (-100.0f);

    const auto input = noise (1, 44100);
    auto output = input;
    processInBlocks (unit, output, 512);

    EXPECT_GT (rms (output, 0, 22050), 0.01 * rms (input, 0, 22050)) << "the band cuts, it does not mute";
}

//==============================================================================
TEST (EqualizerTest, GainsSetBeforeTheFirstPrepareAreGoneAfterIt)
{
    OVIXEqualizer unit;
    unit.reset(); // as the processor's constructor does, before any prepare
    unit.setLowBandGain (-60.0f);
    unit.setHighBandGain (20.0f);

    unit.prepare (specFor (48000.0, 2));
    expectFlat (unit, 2, "after the first prepare");
}

TEST (EqualizerTest, EveryPrepareReturnsBothBandsToFlat)
{
    const std::vector<juce::dsp::ProcessSpec> secondSpecs { specFor (44100.0, 2), specFor (96000.0, 2), specFor (22050.0, 1), specFor (44100.0, 4) };

    for (const auto& second : secondSpecs)
    {
        OVIXEqualizer unit;
        unit.prepare (specFor (44100.0, 2));
        unit.setLowBandGain (-60.0f);
        unit.setHighBandGain (20.0f);
        auto signal = noise (2, 4096);
        processInBlocks (unit, signal, 512);

        unit.prepare (second);
        expectFlat (unit, static_cast<int> (second.numChannels), "after a second prepare at " + std::to_string (second.sampleRate) + " Hz, " + std::to_string (second.numChannels) + " channels");
    }
}

TEST (EqualizerTest, DesignsForTheSampleRateOfTheLatestPrepare)
{
    OVIXEqualizer unit;
    unit.prepare (specFor (44100.0, 2));
    unit.prepare (specFor (96000.0, 2));
    unit.setLowBandGain (-60.0f);

    for (auto measured : gainsInDecibels (unit, 2, 200.0, 96000.0))
        EXPECT_NEAR (measured, -30.0, 0.01) << "the low corner stays at 200 Hz";

    unit.setLowBandGain (0.0f);
    unit.setHighBandGain (-60.0f);
    for (auto measured : gainsInDecibels (unit, 2, 5000.0, 96000.0))
        EXPECT_NEAR (measured, -30.0, 0.01) << "the high corner stays at 5000 Hz";
}

TEST (EqualizerTest, FollowsTheChannelCountOfEachPrepare)
{
    OVIXEqualizer unit;
    for (const int numChannels : { 4, 1, 6 })
    {
        unit.prepare (specFor (44100.0, numChannels));
        unit.setLowBandGain (-60.0f);

        const auto measured = gainsInDecibels (unit, numChannels, 200.0, 44100.0);
        ASSERT_EQ (measured.size(), static_cast<size_t> (numChannels));
        for (size_t channel = 0; channel < measured.size(); ++channel)
            EXPECT_NEAR (measured[channel], -30.0, 0.01) << numChannels << " channels, channel " << channel;
    }
}

TEST (EqualizerTest, FiltersEachChannelOnItsOwn)
{
    constexpr int numChannels = 3;
    const auto input = noise (numChannels, 4096);

    OVIXEqualizer together;
    together.prepare (specFor (44100.0, numChannels));
    together.setLowBandGain (-60.0f);
    together.setHighBandGain (20.0f);
    auto output = input;
    processInBlocks (together, output, 256);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        OVIXEqualizer alone;
        alone.prepare (specFor (44100.0, 1));
        alone.setLowBandGain (-60.0f);
        alone.setHighBandGain (20.0f);
        juce::AudioBuffer<float> single (1, input.getNumSamples());
        single.copyFrom (0, 0, input, channel, 0, input.getNumSamples());
        processInBlocks (alone, single, 256);

        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (channel, i), single.getSample (0, i)) << "channel " << channel << ", sample " << i;
    }
}

//==============================================================================
class EqualizerGainChange : public ::testing::TestWithParam<Band>
{
};

TEST_P (EqualizerGainChange, AppliesToTheWholeNextBlockAndKeepsTheFilterMemory)
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 256;
    constexpr int blocksBefore = 3;
    constexpr float before = -60.0f;
    constexpr float after = 20.0f;
    const auto band = GetParam();

    const auto input = noise (2, blockSize * 6);
    auto output = input;

    OVIXEqualizer unit;
    unit.prepare (specFor (sampleRate, 2, blockSize));
    setGain (unit, band, before);
    juce::dsp::AudioBlock<float> whole (output);
    for (int block = 0; block < 6; ++block)
    {
        if (block == blocksBefore)
            setGain (unit, band, after);

        auto sub = whole.getSubBlock (static_cast<size_t> (block * blockSize), static_cast<size_t> (blockSize));
        unit.process (juce::dsp::ProcessContextReplacing<float> (sub));
    }

    // The reference swaps its coefficients at the block boundary, keeps its memory and does not
    // fade; a reset, a crossfade or a late swap would each be far off it. What is allowed is the
    // rounding of the single-precision designs, which the boosted low shelf's poles close to 0 Hz
    // magnify a hundredfold.
    const auto tolerance = band == Band::low ? 1.0e-3 : 1.0e-5;
    for (int channel = 0; channel < 2; ++channel)
    {
        ReferenceFilter reference { ReferenceShelf (band, sampleRate, before) };
        double largest = 0.0;
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            if (i == blocksBefore * blockSize)
                reference.shelf = ReferenceShelf (band, sampleRate, after);

            const auto expected = reference.process (input.getSample (channel, i));
            largest = juce::jmax (largest, std::abs (expected - output.getSample (channel, i)));
        }
        EXPECT_LT (largest, tolerance) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P (BothBands,
                          EqualizerGainChange,
                          ::testing::Values (Band::low, Band::high),
                          [] (const auto& testInfo)
                          { return nameOf (testInfo.param); });

TEST (EqualizerTest, ResetClearsTheFilterMemoryAndKeepsTheGains)
{
    constexpr double sampleRate = 44100.0;
    OVIXEqualizer unit;
    unit.prepare (specFor (sampleRate, 1));
    unit.setLowBandGain (-60.0f);
    auto signal = noise (1, 4096);
    processInBlocks (unit, signal, 512);

    unit.reset();
    auto response = impulse (1, 2048);
    processInBlocks (unit, response, 512);

    ReferenceFilter reference { ReferenceShelf (Band::low, sampleRate, -60.0) };
    for (int i = 0; i < response.getNumSamples(); ++i)
        ASSERT_NEAR (response.getSample (0, i), reference.process (i == 0 ? 1.0 : 0.0), 1.0e-5) << "sample " << i;
}

TEST (EqualizerTest, HighBandStaysFlatAtEightKilohertz)
{
    for (const auto gain : { -60.0f, 20.0f })
    {
        OVIXEqualizer unit;
        unit.prepare (specFor (8000.0, 2));
        unit.setHighBandGain (gain);
        expectFlat (unit, 2, "high band at " + std::to_string (gain) + " dB");
    }
}
} // namespace
