#!/usr/bin/env bash
# Installs what is missing, checks formatting, builds everything and runs every test: the
# Release tree, then a ThreadSanitizer tree for the tests that race setters against audio.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ovix_install_packages
cd "$OVIX_ROOT"

echo "== Formatting"
git ls-files -- '*.h' '*.cpp' | xargs clang-format --dry-run -Werror

echo "== Release build and tests"
release="$OVIX_ROOT/build/release"
ovix_configure "$release" -DCMAKE_BUILD_TYPE=Release -DOVIX_WARNINGS_AS_ERRORS=ON
cmake --build "$release" --parallel "$(ovix_jobs)"
ctest --test-dir "$release" --output-on-failure --parallel "$(ovix_jobs)"

echo "== ThreadSanitizer build and tests"
tsan="$OVIX_ROOT/build/tsan"
ovix_configure "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVIX_SANITIZERS=thread
cmake --build "$tsan" --parallel "$(ovix_jobs)" --target ovix_race_tests
ctest --test-dir "$tsan" --output-on-failure --label-regex race
