#pragma once

#include <juce_dsp/juce_dsp.h>

/** The ordered list of effect units that every audio block runs through.

    Each slot holds one unit, seen only as a juce::dsp::ProcessorBase, and one enable flag.
    The chain prepares and resets every unit, and runs the enabled ones in slot order on the same
    block, in place. It owns none of its units: whoever adds a unit keeps it alive for as long as
    the chain may call it. A slot may hold a null pointer, which every operation skips.

    Slots are only changed by add, enable, disable and swap, none of which may run while another
    thread is inside prepare, process or reset.
*/
class EffectChain final
{
public:
    EffectChain() = default;

    /** Appends an enabled slot holding the unit and returns the new slot's index. */
    int add (juce::dsp::ProcessorBase* unit);

    /** Sets the flag of a slot; an index outside the chain is ignored. */
    void enable (int index);
    void disable (int index);

    /** Exchanges two slots, units and flags together; does nothing if either index lies outside
        the chain.
    */
    void swap (int a, int b);

    /** Prepares every unit, enabled or not, in slot order. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Runs the enabled units in slot order, each on the block the one before it left. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context);

    /** Resets every unit, enabled or not, in slot order. */
    void reset();

private:
    bool isSlot (int index) const noexcept;
    void setEnabled (int index, bool shouldBeEnabled);

    juce::Array<bool> enabled;
    juce::Array<juce::dsp::ProcessorBase*> effects;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectChain)
};
