#!/usr/bin/env bash
# Installs what is missing, checks formatting, builds everything and runs every test: the
# Release tree, an AddressSanitizer and UndefinedBehaviorSanitizer tree of all tests, a
# ThreadSanitizer tree for the tests that race setters against audio, and a bounded libFuzzer run
# of each fuzz target. Prints how long each stage took.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Seconds each fuzz target runs for; the seed is fixed, so a run is repeatable on one machine.
OVIX_FUZZ_SECONDS="${OVIX_FUZZ_SECONDS:-60}"

jobs="$(ovix_jobs)"
timings=()

# timed <stage name> <function>
timed() {
    local start=$SECONDS
    echo "== $1"
    "$2"
    timings+=("$(printf '%-44s %5d s' "$1" $((SECONDS - start)))")
}

formatting() {
    git ls-files -- '*.h' '*.cpp' | xargs clang-format --dry-run -Werror
}

release() {
    local tree="$OVIX_ROOT/build/release"
    ovix_configure "$tree" -DCMAKE_BUILD_TYPE=Release -DOVIX_WARNINGS_AS_ERRORS=ON
    cmake --build "$tree" --parallel "$jobs"
    ctest --test-dir "$tree" --output-on-failure --parallel "$jobs"
}

address_and_undefined() {
    local tree="$OVIX_ROOT/build/asan"
    ovix_configure "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVIX_SANITIZERS=address,undefined
    cmake --build "$tree" --parallel "$jobs"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir "$tree" --output-on-failure --parallel "$jobs"
}

thread_sanitizer() {
    local tree="$OVIX_ROOT/build/tsan"
    ovix_configure "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVIX_SANITIZERS=thread
    cmake --build "$tree" --parallel "$jobs" --target ovix_race_tests
    ctest --test-dir "$tree" --output-on-failure --label-regex race
}

fuzz_build() {
    local tree="$OVIX_ROOT/build/fuzz"
    ovix_configure "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DOVIX_SANITIZERS=fuzzer-no-link,address,undefined -DOVIX_BUILD_TESTS=OFF -DOVIX_BUILD_FUZZERS=ON
    cmake --build "$tree" --parallel "$jobs" --target ovix_fuzz_state ovix_fuzz_operations
}

# fuzz <target>: runs it from the seed corpus in the repository, keeping what it finds in the
# build tree; the log is shown only when the run fails.
fuzz() {
    local tree="$OVIX_ROOT/build/fuzz"
    local found="$tree/corpus/$1" artifacts="$tree/artifacts/$1" log="$tree/fuzz-$1.log"
    rm -rf "$found" "$artifacts"
    mkdir -p "$found" "$artifacts"

    # Standard error is closed to the target (the delay writes a line on every amount change);
    # libFuzzer and the sanitizers report through a copy of it.
    if ! "$tree/fuzz/ovix_fuzz_$1" -seed=1 -max_total_time="$OVIX_FUZZ_SECONDS" -timeout=20 -rss_limit_mb=4096 \
        -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$found" "$OVIX_ROOT/fuzz/corpus/$1" >"$log" 2>&1; then
        tail -n 100 "$log"
        echo "error: fuzz target $1 failed; the input is in $artifacts" >&2
        return 1
    fi
    grep -E '^(Done|stat::)' "$log"
}

fuzz_state() { fuzz state; }
fuzz_operations() { fuzz operations; }

ovix_install_packages
cd "$OVIX_ROOT"

timed "Formatting" formatting
timed "Release build and tests" release
timed "AddressSanitizer + UBSan build and tests" address_and_undefined
timed "ThreadSanitizer build and race tests" thread_sanitizer
timed "Fuzz build (clang, libFuzzer)" fuzz_build
timed "Fuzzing setStateInformation" fuzz_state
timed "Fuzzing operation sequences" fuzz_operations

echo "== Stage timings"
printf '%s\n' "${timings[@]}"
