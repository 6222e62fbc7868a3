#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace Bench
{
/** Registers one comparison; its time is the measured side's, per batch of blocks. */
inline void registerCase (const std::string& name, std::function<void (benchmark::State&)> run)
{
    benchmark::RegisterBenchmark (name.c_str(), [run] (benchmark::State& state)
                                  { run (state); })
        ->UseManualTime()
        ->Unit (benchmark::kMicrosecond);
}
} // namespace Bench

void registerUnitBenchmarks();
void registerProcessorBenchmarks();
