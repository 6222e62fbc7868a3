/*
 * Measures each effect unit twice: against its floor in every layout, and against a second copy of
 * itself while its setters are called before each block. Side gives units and floors the same call
 * form, so Bench::compare can drive either. configuredUnit prepares a unit and then applies the
 * shared settings; a floor takes them in its own prepare. registerUnit ties this together per
 * type, relying on overloads of Settings::apply and automate for the unit.
 */
#include "BenchHarness.h"
#include "JuceFloors.h"
#include "Registration.h"

#include <memory>

namespace
{
using Context = juce::dsp::ProcessContextReplacing<float>;

/** Processes each block of the stream in place with one processor (a unit or its floor). */
template <typename Processor>
struct Side
{
    explicit Side (const Bench::Layout& layout)
        : processor (std::make_unique<Processor>())
    {
        processor->prepare (layout.spec());
    }

    void operator() (Bench::BlockStream& stream, int index)
    {
        auto block = stream.block (index);
        processor->process (Context (block));
    }

    // Holding the processor by pointer keeps Side movable, as configuredUnit needs to return it,
    // whether or not Processor can be moved.
    std::unique_ptr<Processor> processor;
};

template <typename Unit>
Side<Unit> configuredUnit (const Bench::Layout& layout)
{
    Side<Unit> side (layout);
    Settings::apply (*side.processor);
    return side;
}

/** Host automation on the audio thread: every setter of the unit gets a new value before each
    block, alternating between the benchmark setting and one close to it.
*/
void automate (OVIXEqualizer& unit, bool other)
{
    // The gains alternate between 6 and 6.5 dB, and between -9 and -8.5 dB.
    unit.setLowBandGain (Settings::lowBandGain + (other ? 0.5f : 0.0f));
    unit.setHighBandGain (Settings::highBandGain + (other ? 0.5f : 0.0f));
}

void automate (OVIXDistortion& unit, bool other)
{
    // Steps follow each setting's scale: drive goes from 8 to 8.5, while the mix, a proportion,
    // goes from 0.5 to 0.55.
    unit.setDrive (Settings::drive + (other ? 0.5f : 0.0f));
    unit.setMix (Settings::distortionMix + (other ? 0.05f : 0.0f));
}

void automate (OVIXChorus& unit, bool other)
{
    unit.setDryWet (Settings::chorusDryWet + (other ? 0.05f : 0.0f));
    unit.setAmount (Settings::chorusAmount + (other ? 0.05f : 0.0f));
}

void automate (OVIXDelay& unit, bool other)
{
    unit.setDryWet (Settings::delayDryWet + (other ? 0.05f : 0.0f));
    unit.setAmount (Settings::delayAmount + (other ? 0.01f : 0.0f));
}

void automate (OVIXReverb& unit, bool other)
{
    // Both raised values, 0.72 and 0.55, stay below 1.
    unit.setRoomSize (Settings::roomSize + (other ? 0.02f : 0.0f));
    unit.setDryWet (Settings::reverbDryWet + (other ? 0.05f : 0.0f));
}

// Registers 14 cases per unit: twelve layouts against the floor and two with setter calls. The
// name appears only in the case names.
template <typename Unit, typename Floor>
void registerUnit (const char* name)
{
    for (const auto& layout : Bench::allLayouts())
    {
        Bench::registerCase ("Unit/" + std::string (name) + "/" + layout.name(),
                             [layout] (benchmark::State& state)
                             {
                                 auto unit = configuredUnit<Unit> (layout);
                                 Side<Floor> floor (layout);
                                 // With a bar of 1.10, a floor of 10 ns per frame allows the unit
                                 // 11 ns.
                                 Bench::compare (state, layout, unit, floor, { 1.10 });
                             });
    }

    for (const auto blockSize : { 64, 512 })
    {
        const Bench::Layout layout { 48000.0, blockSize, 2 };
        Bench::registerCase ("Setters/" + std::string (name) + "/" + layout.name(),
                             [layout] (benchmark::State& state)
                             {
                                 auto automated = configuredUnit<Unit> (layout);
                                 // The reference is the same unit with the same settings, so the
                                 // ratio shows what the setter calls add.
                                 auto steady = configuredUnit<Unit> (layout);
                                 bool other = false;
                                 auto withSetters = [&] (Bench::BlockStream& stream, int index)
                                 {
                                     // The flag flips before it is used, so the first block gets
                                     // the offset values and no two blocks in a row get the same
                                     // ones.
                                     automate (*automated.processor, other = ! other);
                                     automated (stream, index);
                                 };
                                 Bench::compare (state, layout, withSetters, steady, {});
                             });
    }
}
} // namespace

// Each unit must be paired with the floor that models it; a wrong pair would compile and give a
// meaningless ratio.
void registerUnitBenchmarks()
{
    registerUnit<OVIXEqualizer, JuceFloors::Equalizer> ("Equalizer");
    registerUnit<OVIXDistortion, JuceFloors::Distortion> ("Distortion");
    registerUnit<OVIXChorus, JuceFloors::Chorus> ("Chorus");
    registerUnit<OVIXDelay, JuceFloors::Delay> ("Delay");
    registerUnit<OVIXReverb, JuceFloors::Reverb> ("Reverb");
}
