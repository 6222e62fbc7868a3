/*
 * Checks that a prepared unit can take setter calls and process blocks without touching the heap.
 * Each unit from the catalogue is prepared first, then driven inside an AllocationCounter scope
 * whose count must stay at zero. A separate test shows that the counter notices work on other
 * threads, without which a zero would prove little.
 */
#include "AllocationCounter.h"
#include "TestSignals.h"
#include "UnitCatalogue.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
class UnitAllocation : public ::testing::TestWithParam<UnitUnderTest>
{
};

struct Layout
{
    double sampleRate;
    int maximumBlockSize;
    int numChannels;
};

TEST_P (UnitAllocation, ProcessAndSettersTouchNoHeapAfterPrepare)
{
    for (const auto layout : { Layout { 48000.0, 512, 2 }, Layout { 44100.0, 256, 1 } })
    {
        SCOPED_TRACE (layout.numChannels == 1 ? "mono" : "stereo");

        auto unit = GetParam().create();
        unit->prepare ({ layout.sampleRate, static_cast<juce::uint32> (layout.maximumBlockSize), static_cast<juce::uint32> (layout.numChannels) });

        auto buffer = TestSignals::noise (layout.numChannels, layout.maximumBlockSize);
        juce::dsp::AudioBlock<float> whole (buffer);
        // For 512 samples the third is 170, for 256 it is 85. The empty block is followed by a
        // full one, so processing has to carry on normally after it.
        const int blockSizes[] = { 1, 64, layout.maximumBlockSize / 3, layout.maximumBlockSize, 0, layout.maximumBlockSize };

        // Setters run on the audio thread too, when a host automates a parameter.
        testing::internal::CaptureStderr();
        // Declared outside the scope so that the checks and the end of the capture, which may
        // allocate themselves, run once counting is over.
        long heapCalls = 0;
        {
            AllocationCounter::Scope scope;
            float position = 0.1f;
            for (const auto blockSize : blockSizes)
            {
                for (const auto& setter : GetParam().setters)
                    setter (*unit, position);
                // Alternates between low and high values, 0.1, 0.91, 0.181, 0.837, so the setters
                // get a new value for each block while staying within 0..1.
                position = 1.0f - position * 0.9f;

                auto block = whole.getSubBlock (0, static_cast<size_t> (blockSize));
                unit->process (juce::dsp::ProcessContextReplacing<float> (block));
            }
            heapCalls = scope.heapCalls();
        }
        testing::internal::GetCapturedStderr();

        EXPECT_EQ (heapCalls, 0);
    }
}

TEST (AllocationCounterScope, SeesAllocationsOnAnyThread)
{
    AllocationCounter::Scope scope;
    std::thread ([]
                 { auto buffer = std::make_unique<float[]> (64); })
        .join();
    EXPECT_GE (scope.heapCalls(), 2) << "one allocation and one release at least";
}

INSTANTIATE_TEST_SUITE_P (EveryUnit,
                          UnitAllocation,
                          ::testing::ValuesIn (UnitCatalogue::all()),
                          [] (const auto& testInfo)
                          { return testInfo.param.name; });
} // namespace
