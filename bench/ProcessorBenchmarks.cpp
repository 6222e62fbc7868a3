/*
 * Compares a whole processor with its five units run by hand, and a processor under parameter
 * changes with an identical one left alone. registerProcessorBenchmarks only registers the cases;
 * each case builds its two sides when it runs, before the timed loop starts. Bench::compare then
 * calls both sides once per block. The sides keep their state through the warm-up and the timed
 * batches, so a case must hand over the same two objects for its whole run.
 */
#include "BenchHarness.h"
#include "OVIXProjectAudioProcessor.h"
#include "ParameterTable.h"
#include "Registration.h"
#include "Settings.h"

#include <array>
#include <memory>

namespace
{
// Values are matched to parameterTable by position, so both must keep the same order. A table row
// added without a value here would still compile and get 0, while a surplus value would not
// compile.
constexpr std::array<float, parameterTable.size()> settingValues {
    Settings::lowBandGain,
    Settings::highBandGain,
    Settings::drive,
    Settings::distortionMix,
    Settings::chorusDryWet,
    Settings::chorusAmount,
    Settings::delayDryWet,
    Settings::delayAmount,
    Settings::roomSize,
    Settings::reverbDryWet,
};

/** The processor as a host drives it: layout set while inactive, then activated, then fed the
    stream's blocks through processBlock.
*/
struct ProcessorSide
{
    explicit ProcessorSide (const Bench::Layout& layout)
        : processor (std::make_unique<OVIXProjectAudioProcessor>())
    {
        // Any count other than 1 becomes stereo, which suits allLayouts, where the counts are 1
        // and 2.
        const auto channels = layout.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (channels);
        buses.outputBuses.add (channels);
        processor->setBusesLayout (buses);
        // prepareToPlay is called directly here, so the base class has to be told the rate and
        // block size separately for its getters to return them.
        processor->setRateAndBufferSizeDetails (layout.sampleRate, layout.blockSize);
        processor->prepareToPlay (layout.sampleRate, layout.blockSize);

        for (size_t i = 0; i < parameterTable.size(); ++i)
        {
            // Every id in the table must belong to a parameter of this processor, because the
            // returned pointer is used straight away.
            auto* parameter = processor->getValueTreeState().getParameter (parameterTable[i].id);
            parameters[i] = parameter;
            // setValueNotifyingHost expects a value from 0 to 1, so the plain setting is
            // normalised, and kept in that form for automate to offset.
            settings[i] = parameter->convertTo0to1 (settingValues[i]);
            parameter->setValueNotifyingHost (settings[i]);
        }
    }

    void operator() (Bench::BlockStream& stream, int index)
    {
        processor->processBlock (stream.hostBuffer (index), midi);
    }

    /** A change of one parameter as JUCE's VST3 client applies host automation before a block:
        the setting or a value two grid steps above it, in turns.
    */
    void automate (size_t parameterIndex, bool other)
    {
        parameters[parameterIndex]->setValueNotifyingHost (settings[parameterIndex] + (other ? 0.02f : 0.0f));
    }

    std::unique_ptr<OVIXProjectAudioProcessor> processor;
    juce::MidiBuffer midi;
    // These pointers belong to the processor and are valid only while it lives.
    std::array<juce::RangedAudioParameter*, parameterTable.size()> parameters {};
    std::array<float, parameterTable.size()> settings {};
};

/** The five units alone, at the same settings, run one after another on each block. */
struct UnitsSide
{
    explicit UnitsSide (const Bench::Layout& layout)
    {
        for (auto* unit : units())
            unit->prepare (layout.spec());

        // prepare can go through the common base class, but apply is overloaded on the concrete
        // type, so the units are named one by one.
        Settings::apply (*equalizer);
        Settings::apply (*distortion);
        Settings::apply (*chorus);
        Settings::apply (*delay);
        Settings::apply (*reverb);
    }

    // The pointers do not own the units. The units exist before the constructor body calls this,
    // since their member initialisers run first.
    std::array<juce::dsp::ProcessorBase*, 5> units() const
    {
        return { equalizer.get(), distortion.get(), chorus.get(), delay.get(), reverb.get() };
    }

    void operator() (Bench::BlockStream& stream, int index)
    {
        // The context refers to this block object instead of copying it, so the block needs a name
        // and must outlive the context.
        auto block = stream.block (index);
        const juce::dsp::ProcessContextReplacing<float> context (block);
        equalizer->process (context);
        distortion->process (context);
        chorus->process (context);
        delay->process (context);
        reverb->process (context);
    }

    std::unique_ptr<OVIXEqualizer> equalizer = std::make_unique<OVIXEqualizer>();
    std::unique_ptr<OVIXDistortion> distortion = std::make_unique<OVIXDistortion>();
    std::unique_ptr<OVIXChorus> chorus = std::make_unique<OVIXChorus>();
    std::unique_ptr<OVIXDelay> delay = std::make_unique<OVIXDelay>();
    std::unique_ptr<OVIXReverb> reverb = std::make_unique<OVIXReverb>();
};
} // namespace

void registerProcessorBenchmarks()
{
    for (const auto& layout : Bench::allLayouts())
    {
        // The layout is captured by value because the function runs long after this loop has
        // ended. The 1.05 becomes the bar: processBlock may take up to 5 % longer than the units.
        Bench::registerCase ("Processor/" + layout.name(),
                             [layout] (benchmark::State& state)
                             {
                                 ProcessorSide processor (layout);
                                 UnitsSide units (layout);
                                 Bench::compare (state, layout, processor, units, { 1.05 });
                             });
    }

    // Host automation against the same processor left alone: one parameter per block, taking the
    // ten in turns, or all ten before every block.
    for (const auto allParameters : { false, true })
    {
        for (const auto blockSize : { 64, 512 })
        {
            const Bench::Layout layout { 48000.0, blockSize, 2 };
            const std::string what = allParameters ? "AllParametersPerBlock/" : "OneParameterPerBlock/";
            Bench::registerCase ("Automation/" + what + layout.name(),
                                 [layout, allParameters] (benchmark::State& state)
                                 {
                                     ProcessorSide automated (layout);
                                     ProcessorSide steady (layout);
                                     // Counts blocks across batches, warm-up included, so the
                                     // pattern of changes does not restart with each batch.
                                     size_t blockCount = 0;
                                     auto withAutomation = [&] (Bench::BlockStream& stream, int index)
                                     {
                                         // The value switches once per full round: with ten
                                         // parameters, blocks 0 to 9 write the settings, 10 to 19
                                         // the offset values, and block 13 gives parameter 3 its
                                         // offset. Switching on every block would fail here, as an
                                         // even-numbered parameter would meet only even blocks and
                                         // never change.
                                         const auto other = (blockCount / parameterTable.size()) % 2 == 1;
                                         // When every parameter is written before each block,
                                         // switching per block is enough to change them all.
                                         if (allParameters)
                                             for (size_t i = 0; i < parameterTable.size(); ++i)
                                                 automated.automate (i, blockCount % 2 == 1);
                                         else
                                             automated.automate (blockCount % parameterTable.size(), other);
                                         ++blockCount;
                                         // The changes above and this call both happen inside the
                                         // timed call, so the difference from the steady side is
                                         // the cost of automation.
                                         automated (stream, index);
                                     };
                                     Bench::compare (state, layout, withAutomation, steady, {});
                                 });
        }
    }
}
