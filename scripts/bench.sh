#!/usr/bin/env bash
# Builds the benchmarks in the Release tree and runs them. Any arguments go to Google Benchmark,
# for instance --benchmark_filter=Unit/Delay or --benchmark_out=bench.json.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ovix_install_packages

build="$OVIX_ROOT/build/release"
ovix_configure "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$(ovix_jobs)" --target ovix_benchmarks

exec "$build/bench/ovix_benchmarks" --benchmark_min_time=0.3 "$@"
