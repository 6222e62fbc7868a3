#pragma once

#include "OVIXProjectAudioProcessor.h"
#include "ParameterTable.h"

#include <gtest/gtest.h>

/** A processor with helpers to set its parameters as a host or the editor does and to run audio
    through it.
*/
class ProcessorFixture : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* found = processor.getValueTreeState().getParameter (id);
        jassert (found != nullptr);
        return *found;
    }

    /** Sets a parameter from its normalised value, notifying listeners as a host edit does. */
    void setNormalised (const char* id, float normalised)
    {
        parameter (id).setValueNotifyingHost (normalised);
    }

    /** Sets a parameter to a plain value in its own range. */
    void setPlain (const char* id, float plain)
    {
        setNormalised (id, parameter (id).convertTo0to1 (plain));
    }

    float plainValue (const char* id)
    {
        return processor.getValueTreeState().getRawParameterValue (id)->load();
    }

    void prepare (double sampleRate, int blockSize)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void useLayout (const juce::AudioChannelSet& channels)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channels);
        layout.outputBuses.add (channels);
        ASSERT_TRUE (processor.setBusesLayout (layout));
    }

    /** Runs the whole buffer through processBlock in blocks of at most blockSize samples. */
    void run (juce::AudioBuffer<float>& buffer, int blockSize)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const auto length = juce::jmin (blockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
            processor.processBlock (view, midi);
        }
    }

    OVIXProjectAudioProcessor processor;
};
