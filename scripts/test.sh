#!/usr/bin/env bash
# Installs what is missing, checks formatting, builds everything and runs every test: a Release
# tree on Debian's JUCE, a Release tree on a JUCE 8 source tree, an AddressSanitizer and
# UndefinedBehaviorSanitizer tree of all tests and the fuzz targets, a ThreadSanitizer tree for
# the tests that race setters against audio, Steinberg's VST3 validator and pluginval on the
# bundle of each JUCE version, and a bounded libFuzzer run of each fuzz target. The stages that
# need a third-party source tree run when its setting names one, and are skipped, and named, when
# it is empty. Prints how long each stage took.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Seconds each fuzz target runs for; the seed is fixed, so a run is repeatable on one machine.
OVIX_FUZZ_SECONDS="${OVIX_FUZZ_SECONDS:-60}"

# The third-party source trees, each read only and built in a tree of its own under build/.
OVIX_JUCE8_SOURCE_DIR="${OVIX_JUCE8_SOURCE_DIR:-}"         # JUCE 8.0.7
OVIX_VST3_SDK_SOURCE_DIR="${OVIX_VST3_SDK_SOURCE_DIR:-}"   # Steinberg's VST 3 SDK, for its validator
OVIX_PLUGINVAL_SOURCE_DIR="${OVIX_PLUGINVAL_SOURCE_DIR:-}" # pluginval, built on the JUCE 8 tree

# What Steinberg's validator gives the plug-in in its extensive run: every test passes but the one
# that every program has a name, since the plug-in's single program is unnamed on purpose.
VST3_VALIDATOR_RESULT="Result: 536 tests passed, 1 tests failed"
VST3_VALIDATOR_FAILURES="[Scan Programs]"
VST3_VALIDATOR_ERRORS="ERROR: Programlist 000->Program 000: has no name!!!"

jobs="$(ovix_jobs)"
logs="$OVIX_ROOT/build/logs"
started=$SECONDS
skipped=()

# Stages build their trees at the same time, so every compiler runs through one set of job slots.
launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$OVIX_ROOT/scripts/job-slot.sh"
    -DCMAKE_CXX_COMPILER_LAUNCHER="$OVIX_ROOT/scripts/job-slot.sh")

declare -A titles=(
    [formatting]="Formatting"
    [release]="Release build and tests (Debian's JUCE)"
    [juce8]="Release build and tests (JUCE 8)"
    [address_and_undefined]="ASan + UBSan build (with fuzz targets) and tests"
    [thread_sanitizer]="ThreadSanitizer build and race tests"
    [vst3_validator_build]="Steinberg validator build"
    [pluginval_build]="pluginval build"
    [vst3_validation]="Steinberg validator -e on each bundle"
    [pluginval_validation]="pluginval strictness 10 on each bundle"
    [fuzz_state]="Fuzzing setStateInformation"
    [fuzz_operations]="Fuzzing operation sequences"
)

# Shows a line on the terminal while the stage's own output goes to its log.
report() {
    echo "$@" >&3
}

# run_stage <function>: runs one stage with its output in build/logs/<function>.log, shows the end
# of the log if it fails and records its outcome, start and duration in build/logs/<function>.time.
# It is never called as a condition: set -e, which the stages rely on, is off in everything a
# condition runs, background jobs included.
run_stage() {
    local stage="$1" title="${titles[$1]}" log="$logs/$1.log" start=$SECONDS status=passed
    echo "== $title: started"
    "$stage" >"$log" 2>&1 &
    if ! wait $!; then
        status=FAILED
        echo "== $title: FAILED; the end of $log:"
        tail -n 80 "$log"
    fi
    echo "== $title: $status ($((SECONDS - start)) s)"
    printf '%-48s %6s %5d s   (from %d s)\n' "$title" "$status" $((SECONDS - start)) $((start - started)) >"$logs/$1.time"
}

# lane <function>...: runs stages one after another, each whatever became of the one before.
lane() {
    local stage
    for stage in "$@"; do
        run_stage "$stage"
    done
}

# skip <stage title> <how to enable it>
skip() {
    skipped+=("$1: $2")
    echo "== $1: skipped ($2)"
}

# have <setting name>: whether the setting names a source tree; a setting that names no directory
# is an error, not a reason to skip.
have() {
    local value="${!1}"
    [ -n "$value" ] || return 1
    if [ ! -d "$value" ]; then
        echo "error: $1 is set to '$value', which is not a directory" >&2
        exit 1
    fi
}

# configure <build dir> <source dir> [cmake arguments...]
configure() {
    local dir="$1" source="$2"
    shift 2
    cmake -S "$source" -B "$dir" -G Ninja "${launcher[@]}" "$@"
}

# run_ctest <build dir> [ctest arguments...]: every test's output stays in the log; CTest's
# closing line is shown.
run_ctest() {
    local tree="$1" status=0
    shift
    ctest --test-dir "$tree" --output-on-failure "$@" | tee "$tree/ctest.log" || status=$?
    report "$(grep -E 'tests passed|tests failed' "$tree/ctest.log" | tail -n 1)"
    return "$status"
}

bundle() {
    echo "$OVIX_ROOT/build/$1/plugin/OVIXProject_artefacts/Release/VST3/OVIXProject.vst3"
}

# The bundles built in this run, as "<tree> <bundle>" lines: Debian's JUCE, and JUCE 8 where set.
bundles() {
    echo "release $(bundle release)"
    if have OVIX_JUCE8_SOURCE_DIR; then
        echo "juce8 $(bundle juce8)"
    fi
}

formatting() {
    git ls-files -- '*.h' '*.cpp' | xargs clang-format --dry-run -Werror
}

# release_tree <build dir> [cmake arguments...]: everything, Release, warnings as errors, and every
# test. The benchmarks are built but not run: they compile while the JUCE modules do.
release_tree() {
    local tree="$OVIX_ROOT/build/$1"
    shift
    configure "$tree" "$OVIX_ROOT" -DCMAKE_BUILD_TYPE=Release -DOVIX_WARNINGS_AS_ERRORS=ON "$@"
    cmake --build "$tree" --parallel "$jobs"
    run_ctest "$tree" --parallel "$jobs"
}

release() { release_tree release; }
juce8() { release_tree juce8 -DOVIX_JUCE_SOURCE_DIR="$OVIX_JUCE8_SOURCE_DIR"; }

# One clang tree, everything instrumented for AddressSanitizer, UBSan and libFuzzer's coverage:
# it runs every test (the allocation-counting test, which replaces the allocator, is left out) and
# builds the fuzz targets.
address_and_undefined() {
    local tree="$OVIX_ROOT/build/asan"
    configure "$tree" "$OVIX_ROOT" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DOVIX_SANITIZERS=fuzzer-no-link,address,undefined -DOVIX_BUILD_FUZZERS=ON
    cmake --build "$tree" --parallel "$jobs"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        run_ctest "$tree" --parallel "$jobs"
}

thread_sanitizer() {
    local tree="$OVIX_ROOT/build/tsan"
    configure "$tree" "$OVIX_ROOT" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVIX_SANITIZERS=thread
    cmake --build "$tree" --parallel "$jobs" --target ovix_race_tests
    run_ctest "$tree" --label-regex race
}

vst3_validator_build() {
    local tree="$OVIX_ROOT/build/vst3sdk"
    configure "$tree" "$OVIX_VST3_SDK_SOURCE_DIR" -DCMAKE_BUILD_TYPE=Release \
        -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF
    cmake --build "$tree" --parallel "$jobs" --target validator
}

pluginval_build() {
    local tree="$OVIX_ROOT/build/pluginval"
    configure "$tree" "$OVIX_ROOT/cmake/pluginval" -DCMAKE_BUILD_TYPE=Release \
        -DOVIX_PLUGINVAL_SOURCE_DIR="$OVIX_PLUGINVAL_SOURCE_DIR" -DOVIX_JUCE_SOURCE_DIR="$OVIX_JUCE8_SOURCE_DIR"
    cmake --build "$tree" --parallel "$jobs" --target pluginval
}

# check_vst3_validator_log <log>: the expected result, the expected failure and no other error.
check_vst3_validator_log() {
    local log="$1" result failures errors
    result="$(grep -E '^Result: ' "$log" || true)"
    # Each test starts with its name in brackets and ends with [Succeeded] or [XXXXXXX Failed].
    failures="$(awk '/^\[.*Failed\]$/ { print name; next } /^\[/ && $0 != "[Succeeded]" { name = $0 }' "$log")"
    errors="$(grep -E '^ERROR' "$log" || true)"
    [ "$result" = "$VST3_VALIDATOR_RESULT" ] && [ "$failures" = "$VST3_VALIDATOR_FAILURES" ] \
        && [ "$errors" = "$VST3_VALIDATOR_ERRORS" ]
}

vst3_validation() {
    local validator="$OVIX_ROOT/build/vst3sdk/bin/Release/validator" tree path log failed=0
    while read -r tree path; do
        log="$logs/vst3-validator-$tree.log"
        # It exits non-zero for the one expected failure; the log says what failed.
        "$validator" -e "$path" </dev/null >"$log" 2>&1 || true
        report "   $tree bundle: $(grep -E '^Result: ' "$log" || echo 'no result')"
        if ! check_vst3_validator_log "$log"; then
            echo "error: expected '$VST3_VALIDATOR_RESULT' with only $VST3_VALIDATOR_FAILURES failing; see $log"
            grep -E -B4 '^\[.*Failed\]$|^ERROR' "$log" || true
            failed=1
        fi
    done < <(bundles)
    return "$failed"
}

pluginval_validation() {
    local pluginval="$OVIX_ROOT/build/pluginval/pluginval/pluginval_artefacts/Release/pluginval"
    local tree path log started completed failed=0
    while read -r tree path; do
        log="$logs/pluginval-$tree.log"
        # The plug-in runs inside pluginval itself, so whatever it prints, or a crash, is in this
        # log; the seed is fixed, as for the fuzzing, so that a failure can be replayed; the
        # editor tests need an X display.
        if xvfb-run -a "$pluginval" --strictness-level 10 --validate-in-process --random-seed 1 \
            --validate "$path" </dev/null >"$log" 2>&1 \
            && started="$(grep -c '^Starting tests in' "$log")" \
            && completed="$(grep -c '^Completed tests in' "$log")" && [ "$started" = "$completed" ]; then
            report "   $tree bundle: all $completed test groups passed"
        else
            report "   $tree bundle: FAILED"
            grep -E -A3 '^!!! Test|FAILED' "$log" || tail -n 40 "$log"
            failed=1
        fi
    done < <(bundles)
    return "$failed"
}

# fuzz <target>: runs it from the seed corpus in the repository on every core, keeping what it
# finds in the build tree; the log is shown only when the run fails.
fuzz() {
    local tree="$OVIX_ROOT/build/asan"
    local found="$tree/corpus/$1" artifacts="$tree/artifacts/$1" log="$tree/fuzz-$1.log"
    local dictionary="$OVIX_ROOT/fuzz/$1.dict"
    rm -rf "$found" "$artifacts"
    mkdir -p "$found" "$artifacts"

    # Standard error is closed to the target (the delay writes a line on every amount change);
    # libFuzzer and the sanitizers report through a copy of it. An input that runs for seconds
    # counts as a timeout.
    local target="$tree/fuzz/ovix_fuzz_$1"
    local common=(-timeout=5 -rss_limit_mb=4096 -close_fd_mask=2 -artifact_prefix="$artifacts/")
    if [ -f "$dictionary" ]; then
        common+=(-dict="$dictionary")
    fi

    # Every seed once first: fork mode's opening merge of the corpus passes over an input that
    # crashes instead of failing on it.
    if ! "$target" "${common[@]}" -runs=0 "$OVIX_ROOT/fuzz/corpus/$1" >"$log" 2>&1; then
        tail -n 100 "$log"
        echo "error: a seed input of fuzz target $1 fails; it is in $artifacts" >&2
        return 1
    fi

    # Fork mode runs a job per core; any crash, timeout or running out of memory still ends the
    # run with a failure.
    if ! "$target" "${common[@]}" -fork="$jobs" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0 \
        -seed=1 -max_total_time="$OVIX_FUZZ_SECONDS" -print_final_stats=1 \
        "$found" "$OVIX_ROOT/fuzz/corpus/$1" >"$log" 2>&1; then
        tail -n 100 "$log"
        echo "error: fuzz target $1 failed; the input is in $artifacts" >&2
        return 1
    fi
    grep -E '^(Done|stat::|INFO: exiting)' "$log"
    report "   $(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1)"
}

fuzz_state() { fuzz state; }
fuzz_operations() { fuzz operations; }

ovix_install_packages
cd "$OVIX_ROOT"
rm -rf "$logs"
mkdir -p "$logs"
exec 3>&1

# The job slots for scripts/job-slot.sh: one byte per core in a named pipe this script holds open.
slots="$OVIX_ROOT/build/job-slots"
rm -rf "$slots"
mkfifo "$slots"
exec 4<>"$slots"
printf '+%.0s' $(seq "$jobs") >&4
export OVIX_JOB_SLOTS_FIFO="$slots"

run_stage formatting

# The trees build at the same time: each spends much of its build on a few large JUCE module
# files, while the others fill the remaining cores.
lanes=()
lane address_and_undefined &
lanes+=($!)
lane release &
lanes+=($!)
lane thread_sanitizer &
lanes+=($!)

if have OVIX_JUCE8_SOURCE_DIR; then
    lane juce8 &
    lanes+=($!)
else
    skip "${titles[juce8]}" "set OVIX_JUCE8_SOURCE_DIR to a JUCE 8.0.7 source tree"
fi

validations=()
if have OVIX_VST3_SDK_SOURCE_DIR; then
    lane vst3_validator_build &
    lanes+=($!)
    validations+=(vst3_validation)
else
    skip "${titles[vst3_validation]}" "set OVIX_VST3_SDK_SOURCE_DIR to a VST 3 SDK source tree"
fi
if have OVIX_PLUGINVAL_SOURCE_DIR && have OVIX_JUCE8_SOURCE_DIR; then
    lane pluginval_build &
    lanes+=($!)
    validations+=(pluginval_validation)
else
    skip "${titles[pluginval_validation]}" \
        "set OVIX_PLUGINVAL_SOURCE_DIR to a pluginval source tree and OVIX_JUCE8_SOURCE_DIR to the JUCE it builds on"
fi

wait "${lanes[@]}"

# The validators need the bundles of both trees; then the fuzz targets have every core to
# themselves.
if [ "${#validations[@]}" -gt 0 ]; then
    lane "${validations[@]}"
fi
lane fuzz_state fuzz_operations

echo "== Stage timings"
for stage in formatting release juce8 address_and_undefined thread_sanitizer vst3_validator_build \
    pluginval_build vst3_validation pluginval_validation fuzz_state fuzz_operations; do
    if [ -f "$logs/$stage.time" ]; then
        cat "$logs/$stage.time"
    fi
done
printf '%-48s %12d s\n' "Whole run" $((SECONDS - started))

if [ "${#skipped[@]}" -gt 0 ]; then
    echo "== Skipped stages"
    printf '%s\n' "${skipped[@]}"
fi

if grep -q FAILED "$logs"/*.time; then
    echo "error: a stage failed" >&2
    exit 1
fi
