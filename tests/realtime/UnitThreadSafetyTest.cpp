/*
 * Runs a unit's setters on their own threads against one audio thread that prepares and processes
 * it. The threads share the unit, a stop flag and a call counter by reference, so they are all
 * joined before the test's locals go away. The results are checked only after the joins.
 */
#include "TestSignals.h"
#include "UnitCatalogue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
class UnitThreadSafety : public ::testing::TestWithParam<UnitUnderTest>
{
};

// Each setter gets a thread of its own that calls it in a loop, as the editor and host automation
// do, from before the first prepare until the audio thread has stopped. The audio thread prepares
// once and processes blocks for a bounded time. Built with ThreadSanitizer, any data race between
// the setters, prepare and process fails the test.
TEST_P (UnitThreadSafety, SettersRaceWithPrepareAndProcess)
{
    constexpr int maximumBlockSize = 256;
    const auto runFor = std::chrono::milliseconds (400);

    auto unit = GetParam().create();
    std::atomic<bool> settersRunning { true };
    std::atomic<int> setterCalls { 0 };

    // Begun before the first thread starts and ended after the last has joined, so no thread
    // writes to stderr while it is being redirected.
    testing::internal::CaptureStderr();

    std::vector<std::thread> setterThreads;
    int seed = 1;
    for (const auto& setter : GetParam().setters)
    {
        // The setter and the seed are copied because the loop moves on while the thread runs.
        // Separate seeds give the setters different value sequences.
        setterThreads.emplace_back ([&, setter, threadSeed = seed++]
                                    {
                                        juce::Random random (threadSeed);
                                        while (settersRunning.load())
                                        {
                                            setter (*unit, random.nextFloat());
                                            setterCalls.fetch_add (1);
                                            std::this_thread::yield();
                                        } });
    }

    // These two need no atomics: the audio thread alone touches them while it runs, and its join
    // makes the final values visible here. The setter counter is shared by several threads and
    // does need one.
    bool outputFinite = true;
    int blocksProcessed = 0;
    std::thread audioThread ([&]
                             {
                                 unit->prepare ({ 48000.0, maximumBlockSize, 2 });

                                 const auto source = TestSignals::noise (2, 16 * maximumBlockSize);
                                 juce::AudioBuffer<float> buffer (2, maximumBlockSize);
                                 juce::dsp::AudioBlock<float> whole (buffer);
                                 juce::Random random (99);

                                 // Taken after prepare and the noise are done, so their cost
                                 // doesn't shorten the processing time.
                                 const auto end = std::chrono::steady_clock::now() + runFor;
                                 while (std::chrono::steady_clock::now() < end)
                                 {
                                     const auto numSamples = 1 + random.nextInt (maximumBlockSize);
                                     // Steps through offsets 0 to 14 * 256 = 3584. With at most
                                     // 256 samples copied, the read ends at 3840, inside the 4096
                                     // samples of the source.
                                     const auto offset = (blocksProcessed % 15) * maximumBlockSize;
                                     for (int channel = 0; channel < 2; ++channel)
                                         buffer.copyFrom (channel, 0, source, channel, offset, numSamples);

                                     auto block = whole.getSubBlock (0, static_cast<size_t> (numSamples));
                                     unit->process (juce::dsp::ProcessContextReplacing<float> (block));
                                     outputFinite = outputFinite && TestSignals::allFinite (buffer);
                                     ++blocksProcessed;
                                 } });

    // The audio thread is joined before the flag is cleared, so the setters keep calling
    // throughout its run. Clearing the flag must come before joining them, as their loops end on
    // nothing else.
    audioThread.join();
    settersRunning.store (false);
    for (auto& thread : setterThreads)
        thread.join();

    testing::internal::GetCapturedStderr();

    EXPECT_TRUE (outputFinite);
    // Without these two counts the test could pass with one side having done no work at all.
    EXPECT_GT (blocksProcessed, 0);
    EXPECT_GT (setterCalls.load(), 0);
}

INSTANTIATE_TEST_SUITE_P (EveryUnit,
                          UnitThreadSafety,
                          ::testing::ValuesIn (UnitCatalogue::all()),
                          [] (const auto& testInfo)
                          { return testInfo.param.name; });
} // namespace
