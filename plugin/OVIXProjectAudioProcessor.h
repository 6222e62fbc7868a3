#pragma once

#include "APVTSListeners.h"
#include "EffectChain.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in's processor: one main input and one main output bus, mono or stereo alike, whose
    audio runs in place through a fixed chain of equaliser, distortion, chorus, delay and reverb
    (chain slots 0 to 4), driven by ten parameters shown in JUCE's generic editor.

    Every unit always plays what its parameters show: their values are handed to the units when the
    processor is built and again after every prepareToPlay, and the stored state holds them.
*/
class OVIXProjectAudioProcessor final : public juce::AudioProcessor
{
public:
    OVIXProjectAudioProcessor();
    ~OVIXProjectAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    /** Stores the ten parameter values. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Restores the parameter values from a state that getStateInformation wrote. Anything else,
        whatever its bytes, is ignored as a whole; values outside a parameter's range are clamped
        to it, and values that are not finite numbers leave the parameter as it is.
    */
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Chain slot operations; slots are 0 equaliser, 1 distortion, 2 chorus, 3 delay, 4 reverb
        until swapped. None of them may run while processBlock runs on another thread.
    */
    void enableEffect (int index);
    void disableEffect (int index);
    void swapEffects (int a, int b);

    juce::AudioProcessorValueTreeState& getValueTreeState();

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

private:
    void sendParameterValuesToUnits();

    juce::AudioProcessorValueTreeState parameters;
    std::unique_ptr<OVIXEqualizer> equalizer;
    std::unique_ptr<OVIXDistortion> distortion;
    std::unique_ptr<OVIXChorus> chorus;
    std::unique_ptr<OVIXDelay> delay;
    std::unique_ptr<OVIXReverb> reverb;
    EffectChain effectChain;
    APVTSListeners parameterListeners;

    int preparedBlockSize = 0;
    int preparedChannels = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVIXProjectAudioProcessor)
};
