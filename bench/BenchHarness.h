#pragma once

#include "AllocationCounter.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

/** Times a measured processor against a reference driven the same way in the same run.

    Each benchmark iteration processes one batch of consecutive blocks with each side, in turns
    whose order alternates, so both sides see the same machine load; the ratio reported is the
    median of the per-iteration ratios, which a shared, noisy machine disturbs far less than
    either absolute time.
*/
namespace Bench
{
struct Layout
{
    double sampleRate;
    int blockSize;
    int numChannels;

    juce::dsp::ProcessSpec spec() const
    {
        return { sampleRate, static_cast<juce::uint32> (blockSize), static_cast<juce::uint32> (numChannels) };
    }

    std::string name() const
    {
        return std::string (numChannels == 1 ? "mono" : "stereo") + "/" + std::to_string (static_cast<int> (sampleRate)) + "/"
               + std::to_string (blockSize);
    }
};

/** Every layout the benchmarks cover. */
inline std::vector<Layout> allLayouts()
{
    std::vector<Layout> layouts;
    for (const auto numChannels : { 2, 1 })
        for (const auto sampleRate : { 44100.0, 48000.0 })
            for (const auto blockSize : { 64, 512, 2048 })
                layouts.push_back ({ sampleRate, blockSize, numChannels });
    return layouts;
}

/** A run of consecutive blocks of noise, refilled from the same source before every batch so
    that in-place processing never feeds on its own output.
*/
class BlockStream
{
public:
    // Long enough that a timer reading is a negligible part of a batch even for the cheapest unit.
    static constexpr int framesPerBatch = 4096;

    explicit BlockStream (const Layout& layoutToUse)
        : layout (layoutToUse),
          numBlocks (juce::jmax (1, framesPerBatch / layout.blockSize)),
          source (layout.numChannels, numBlocks * layout.blockSize),
          buffer (layout.numChannels, numBlocks * layout.blockSize)
    {
        juce::Random random (42);
        for (int channel = 0; channel < layout.numChannels; ++channel)
            for (int i = 0; i < source.getNumSamples(); ++i)
                source.setSample (channel, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

        for (int index = 0; index < numBlocks; ++index)
            hostBuffers.emplace_back (buffer.getArrayOfWritePointers(), layout.numChannels, index * layout.blockSize, layout.blockSize);
    }

    void refill()
    {
        for (int channel = 0; channel < layout.numChannels; ++channel)
            buffer.copyFrom (channel, 0, source, channel, 0, source.getNumSamples());
    }

    int getNumBlocks() const { return numBlocks; }
    int getNumFrames() const { return numBlocks * layout.blockSize; }

    juce::dsp::AudioBlock<float> block (int index)
    {
        return juce::dsp::AudioBlock<float> (buffer).getSubBlock (static_cast<size_t> (index * layout.blockSize),
                                                                  static_cast<size_t> (layout.blockSize));
    }

    /** The same block as a host hands it to processBlock. */
    juce::AudioBuffer<float>& hostBuffer (int index) { return hostBuffers[static_cast<size_t> (index)]; }

private:
    Layout layout;
    int numBlocks;
    juce::AudioBuffer<float> source;
    juce::AudioBuffer<float> buffer;
    std::vector<juce::AudioBuffer<float>> hostBuffers;
};

/** One side of a comparison: called once per block with the stream and the block's index. */
template <typename Side>
double timeBatch (Side& side, BlockStream& stream, long& heapCalls)
{
    stream.refill();

    AllocationCounter::Scope scope;
    const auto start = std::chrono::steady_clock::now();
    for (int index = 0; index < stream.getNumBlocks(); ++index)
        side (stream, index);
    const auto end = std::chrono::steady_clock::now();
    heapCalls += scope.heapCalls();

    benchmark::ClobberMemory();
    return std::chrono::duration<double> (end - start).count();
}

inline double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t> (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

/** What a comparison reports beside the timings. */
struct Comparison
{
    /** The ratio the measured side must stay within, or 0 when there is none. */
    double bar = 0.0;
};

/** Runs the benchmark loop for one measured side against one reference side. The measured side's
    batch time is the benchmark's time; the counters give both sides per frame, their ratio and the
    heap calls the measured side made while timed.
*/
template <typename Measured, typename Reference>
void compare (benchmark::State& state, const Layout& layout, Measured&& measured, Reference&& reference, Comparison comparison)
{
    // processBlock runs every unit with denormals flushed; the references and the units alone get
    // the same floating-point mode.
    juce::ScopedNoDenormals noDenormals;

    BlockStream measuredStream (layout);
    BlockStream referenceStream (layout);

    // Steady state: delay lines, reverb tails and smoothed gains are past their first blocks.
    long ignoredHeapCalls = 0;
    for (int batch = 0; batch < 8; ++batch)
    {
        timeBatch (measured, measuredStream, ignoredHeapCalls);
        timeBatch (reference, referenceStream, ignoredHeapCalls);
    }

    std::vector<double> measuredTimes, referenceTimes, ratios;
    const auto expected = static_cast<size_t> (state.max_iterations);
    measuredTimes.reserve (expected);
    referenceTimes.reserve (expected);
    ratios.reserve (expected);

    long heapCalls = 0;
    long referenceHeapCalls = 0;
    bool measuredFirst = true;

    for (auto _ : state)
    {
        double measuredTime = 0.0;
        double referenceTime = 0.0;

        if (measuredFirst)
        {
            measuredTime = timeBatch (measured, measuredStream, heapCalls);
            referenceTime = timeBatch (reference, referenceStream, referenceHeapCalls);
        }
        else
        {
            referenceTime = timeBatch (reference, referenceStream, referenceHeapCalls);
            measuredTime = timeBatch (measured, measuredStream, heapCalls);
        }
        measuredFirst = ! measuredFirst;

        state.SetIterationTime (measuredTime);
        measuredTimes.push_back (measuredTime);
        referenceTimes.push_back (referenceTime);
        ratios.push_back (measuredTime / referenceTime);
    }

    const auto framesPerBatch = static_cast<double> (measuredStream.getNumFrames());
    state.counters["ns/frame"] = median (measuredTimes) * 1.0e9 / framesPerBatch;
    state.counters["ref_ns/frame"] = median (referenceTimes) * 1.0e9 / framesPerBatch;
    state.counters["ratio"] = median (ratios);
    state.counters["extra_ns/block"] = (median (measuredTimes) - median (referenceTimes)) * 1.0e9 / measuredStream.getNumBlocks();
    state.counters["heap"] = static_cast<double> (heapCalls);
    if (comparison.bar > 0.0)
        state.counters["bar"] = comparison.bar;
}
} // namespace Bench
