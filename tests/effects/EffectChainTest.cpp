/*
 * Checks how EffectChain orders, skips, swaps and numbers its slots, using units that log their
 * calls and leave a digit in the audio. The fixture owns the log, the units and a chain that gets
 * plain pointers to the units. A test fills the chain, drives it, then compares the log or the
 * number left in a one-sample block. Units marked 1, 2 and 3 that run in that order turn 0 into
 * 123, so a skipped or moved unit shows in the digits.
 */
#include "EffectChain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** Records every call it gets in a shared log and adds its mark to each sample it processes,
    so that the order in which units ran can be read back from the block.
*/
class ProbeUnit final : public juce::dsp::ProcessorBase
{
public:
    ProbeUnit (std::string nameToUse, std::vector<std::string>& logToUse, float markToAdd = 0.0f)
        : name (std::move (nameToUse)),
          log (logToUse),
          mark (markToAdd)
    {
    }

    void prepare (const juce::dsp::ProcessSpec& spec) override
    {
        log.push_back ("prepare " + name);
        lastSpec = spec;
    }

    void process (const juce::dsp::ProcessContextReplacing<float>& context) override
    {
        log.push_back ("process " + name);
        auto& block = context.getOutputBlock();
        // Scale, then add: the result tells the order, not just the set, of units that ran.
        block.multiplyBy (10.0f);
        // A mark from 1 to 9 becomes the last decimal digit: 12 in the block and mark 3 give 123.
        block.add (mark);
    }

    void reset() override { log.push_back ("reset " + name); }

    juce::dsp::ProcessSpec lastSpec {};

private:
    std::string name;
    std::vector<std::string>& log;
    float mark;
};

class EffectChainTest : public ::testing::Test
{
protected:
    // Makes a unit without adding it to the chain. The reference stays valid as the vector grows,
    // because only the owning pointers move, not the units.
    ProbeUnit& makeUnit (const std::string& name, float mark = 0.0f)
    {
        units.push_back (std::make_unique<ProbeUnit> (name, log, mark));
        return *units.back();
    }

    /** Adds units named "a", "b", ... with marks 1, 2, ... and returns them. */
    std::vector<ProbeUnit*> addUnits (int count)
    {
        std::vector<ProbeUnit*> added;
        for (int i = 0; i < count; ++i)
        {
            // With i = 0 this is unit "a" with mark 1. Up to nine units keep one digit each.
            auto& unit = makeUnit (std::string (1, char ('a' + i)), float (i + 1));
            chain.add (&unit);
            added.push_back (&unit);
        }
        return added;
    }

    /** Runs the chain on a one-sample block holding 0 and returns what is left in it. */
    float processOneSample()
    {
        float sample = 0.0f;
        float* channels[] = { &sample };
        // The block refers to the local sample itself, so what the chain writes can be returned
        // directly.
        juce::dsp::AudioBlock<float> block (channels, 1, 1);
        chain.process (juce::dsp::ProcessContextReplacing<float> (block));
        return sample;
    }

    // Copies the log from a position noted earlier, so a test can leave out calls made during its
    // setup.
    std::vector<std::string> callsSince (size_t start) const
    {
        return { log.begin() + (std::ptrdiff_t) start, log.end() };
    }

    // Members are destroyed in reverse order: the chain goes first, then the units it points to,
    // and last the log the units refer to.
    std::vector<std::string> log;
    std::vector<std::unique_ptr<ProbeUnit>> units;
    EffectChain chain;
};

using Calls = std::vector<std::string>;

TEST_F (EffectChainTest, EmptyChainDoesNothingAndLeavesTheBlockUntouched)
{
    chain.prepare ({ 48000.0, 64, 2 });
    chain.reset();

    juce::AudioBuffer<float> buffer (2, 64);
    // Every sample gets its own value, 0 to 63 on the left and 100 to 163 on the right, so a
    // shifted or exchanged sample would show.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, float (ch * 100 + i));

    juce::dsp::AudioBlock<float> block (buffer);
    chain.process (juce::dsp::ProcessContextReplacing<float> (block));

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (buffer.getSample (ch, i), float (ch * 100 + i));
}

TEST_F (EffectChainTest, AddReturnsSuccessiveIndicesIncludingNullSlots)
{
    EXPECT_EQ (chain.add (&makeUnit ("a")), 0);
    EXPECT_EQ (chain.add (nullptr), 1);
    EXPECT_EQ (chain.add (&makeUnit ("c")), 2);
    EXPECT_EQ (chain.add (&makeUnit ("d")), 3);
    EXPECT_TRUE (log.empty()) << "add neither prepares nor resets";
}

TEST_F (EffectChainTest, RunsUnitsInSlotOrderOnTheSameBlock)
{
    addUnits (3);
    // ((0 * 10 + 1) * 10 + 2) * 10 + 3
    EXPECT_EQ (processOneSample(), 123.0f);
    EXPECT_EQ (log, (Calls { "process a", "process b", "process c" }));
}

TEST_F (EffectChainTest, PrepareAndResetReachEveryUnitWithTheSameSpec)
{
    auto added = addUnits (3);
    // Disabled before prepare on purpose: the unit must still be prepared and reset, so that it
    // can be enabled later without a new prepare.
    chain.disable (1);

    const juce::dsp::ProcessSpec spec { 96000.0, 512, 1 };
    chain.prepare (spec);
    chain.reset();

    EXPECT_EQ (log, (Calls { "prepare a", "prepare b", "prepare c", "reset a", "reset b", "reset c" }));
    for (auto* unit : added)
    {
        EXPECT_EQ (unit->lastSpec.sampleRate, spec.sampleRate);
        EXPECT_EQ (unit->lastSpec.maximumBlockSize, spec.maximumBlockSize);
        EXPECT_EQ (unit->lastSpec.numChannels, spec.numChannels);
    }
}

TEST_F (EffectChainTest, DisabledUnitIsSkippedUntilEnabledAgainWithoutNewPrepare)
{
    addUnits (3);
    chain.prepare ({ 44100.0, 16, 2 });

    chain.disable (1);
    chain.disable (1); // disabling twice changes nothing more
    auto start = log.size();
    // Without b the sum is (0 * 10 + 1) * 10 + 3.
    EXPECT_EQ (processOneSample(), 13.0f);
    EXPECT_EQ (callsSince (start), (Calls { "process a", "process c" }));

    chain.enable (1);
    // The second call must change nothing; a toggle would switch the unit off again.
    chain.enable (1);
    start = log.size();
    EXPECT_EQ (processOneSample(), 123.0f);
    EXPECT_EQ (callsSince (start), (Calls { "process a", "process b", "process c" }));
}

TEST_F (EffectChainTest, NullSlotIsSkippedEverywhereAndKeepsItsIndex)
{
    chain.add (&makeUnit ("a", 1.0f));
    EXPECT_EQ (chain.add (nullptr), 1);
    chain.add (&makeUnit ("c", 3.0f));

    chain.prepare ({ 48000.0, 32, 2 });
    EXPECT_EQ (processOneSample(), 13.0f);
    chain.reset();
    EXPECT_EQ (log, (Calls { "prepare a", "prepare c", "process a", "process c", "reset a", "reset c" }));

    // The null slot still takes part in swaps like any other slot.
    chain.swap (0, 1);
    // The order is now null, a, c, so the digits stay 13; the next swap makes it null, c, a and
    // gives 31.
    EXPECT_EQ (processOneSample(), 13.0f);
    chain.swap (1, 2);
    EXPECT_EQ (processOneSample(), 31.0f);
}

TEST_F (EffectChainTest, UnitAddedTwiceIsCalledOncePerSlot)
{
    auto& unit = makeUnit ("a", 1.0f);
    EXPECT_EQ (chain.add (&unit), 0);
    EXPECT_EQ (chain.add (&unit), 1);

    chain.prepare ({ 48000.0, 32, 2 });
    chain.reset();
    EXPECT_EQ (processOneSample(), 11.0f);
    EXPECT_EQ (log, (Calls { "prepare a", "prepare a", "reset a", "reset a", "process a", "process a" }));

    // The flag belongs to the slot, not the unit: slot 1 still runs the same unit, leaving a
    // single 1.
    chain.disable (0);
    EXPECT_EQ (processOneSample(), 1.0f);
}

TEST_F (EffectChainTest, SwapMovesUnitsTogetherWithTheirFlags)
{
    addUnits (5);
    chain.disable (0);

    // Slot 4 now runs first and slot 0, still disabled, last.
    chain.swap (0, 4);
    // The slots now hold e, b, c, d and the disabled a, so only 5, 2, 3 and 4 appear.
    EXPECT_EQ (processOneSample(), 5234.0f);

    // Enabling slot 4 brings back the unit that moved there.
    chain.enable (4);
    EXPECT_EQ (processOneSample(), 52341.0f);
}

TEST_F (EffectChainTest, SwapOfASlotWithItselfChangesNothing)
{
    addUnits (3);
    chain.disable (2);
    chain.swap (1, 1);
    EXPECT_EQ (processOneSample(), 12.0f);
}

struct OutOfRangeSwap
{
    int a, b;
};

// Adds a parameter to the existing fixture, so these tests keep its helpers and its chain.
class EffectChainSwapOutOfRange : public EffectChainTest, public ::testing::WithParamInterface<OutOfRangeSwap>
{
};

TEST_P (EffectChainSwapOutOfRange, ChangesNeitherUnitsNorFlags)
{
    addUnits (5);
    chain.disable (2);

    chain.swap (GetParam().a, GetParam().b);

    // Unit c is off, which leaves 1245. Enabling slot 2 must then put 3 back in the middle,
    // proving that neither order nor flags moved.
    EXPECT_EQ (processOneSample(), 1245.0f);
    chain.enable (2);
    EXPECT_EQ (processOneSample(), 12345.0f);
    // add returns the new slot's index, which equals the number of slots before the call.
    EXPECT_EQ (chain.add (nullptr), 5) << "the unit count is unchanged";
}

INSTANTIATE_TEST_SUITE_P (NegativeEqualOrAboveCount,
                          EffectChainSwapOutOfRange,
                          ::testing::Values (OutOfRangeSwap { -1, 2 },
                                             OutOfRangeSwap { 2, -1 },
                                             OutOfRangeSwap { 0, 5 },
                                             OutOfRangeSwap { 5, 0 },
                                             OutOfRangeSwap { 6, 7 },
                                             OutOfRangeSwap { std::numeric_limits<int>::min(), std::numeric_limits<int>::max() }),
                          [] (const auto& testInfo)
                          {
                              // GoogleTest allows no minus sign in a test name, so -1 and 2 become
                              // "minus1_2". Widening to long long comes before negating, since the
                              // lowest int has no positive counterpart in int.
                              auto name = [] (int index)
                              { return index < 0 ? "minus" + std::to_string (-(long long) index) : std::to_string (index); };
                              return name (testInfo.param.a) + "_" + name (testInfo.param.b);
                          });

TEST_F (EffectChainTest, EnableAndDisableOutsideTheChainAreIgnored)
{
    addUnits (3);
    // One slot is off and two are on, so a stray enable (123) and a stray disable would both
    // change the result.
    chain.disable (1);

    for (int index : { -1, 3, 4, 1000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
    {
        chain.enable (index);
        chain.disable (index);
    }

    EXPECT_EQ (processOneSample(), 13.0f);
    EXPECT_EQ (chain.add (nullptr), 3) << "the unit count is unchanged";
}

TEST_F (EffectChainTest, DestroyingTheChainLeavesItsUnitsAlone)
{
    auto& unit = makeUnit ("a", 1.0f);
    {
        EffectChain other;
        other.add (&unit);
    }
    // The destroyed chain made no call on the unit. Running it in another chain then shows that it
    // was not deleted either.
    EXPECT_TRUE (log.empty());
    chain.add (&unit);
    EXPECT_EQ (processOneSample(), 1.0f);
}
} // namespace
