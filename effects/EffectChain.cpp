/*
 * Runs the enabled units in slot order, each on the previous one's output, with units and on/off
 * flags in two parallel arrays that share one index.
 */
#include "EffectChain.h"

int EffectChain::add (juce::dsp::ProcessorBase* unit)
{
    effects.add (unit);
    enabled.add (true);
    return effects.size() - 1;
}

void EffectChain::enable (int index)
{
    setEnabled (index, true);
}

void EffectChain::disable (int index)
{
    setEnabled (index, false);
}

// The flag moves with its unit, so a disabled unit stays disabled in its new slot. Callers' slot
// numbers then refer to the other unit.
void EffectChain::swap (int a, int b)
{
    if (! isSlot (a) || ! isSlot (b))
        return;

    effects.swap (a, b);
    enabled.swap (a, b);
}

void EffectChain::prepare (const juce::dsp::ProcessSpec& spec)
{
    // Disabled units are prepared too, so they can be enabled later without another prepare.
    for (auto* unit : effects)
        if (unit != nullptr)
            unit->prepare (spec);
}

void EffectChain::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    for (int i = 0; i < effects.size(); ++i)
        if (auto* unit = effects.getUnchecked (i); unit != nullptr && enabled.getUnchecked (i))
            unit->process (context);
}

void EffectChain::reset()
{
    for (auto* unit : effects)
        if (unit != nullptr)
            unit->reset();
}

bool EffectChain::isSlot (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, effects.size());
}

void EffectChain::setEnabled (int index, bool shouldBeEnabled)
{
    // An index outside the chain is ignored.
    if (isSlot (index))
        enabled.getReference (index) = shouldBeEnabled;
}
