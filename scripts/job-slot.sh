#!/usr/bin/env bash
# A compiler launcher: runs its command once one of the machine's job slots is free. test.sh builds
# several trees at the same time, each ninja starting a job per core; the slots keep the jobs of
# all trees together to one per core, so they share the cores and the memory instead of
# multiplying them.
#
# OVIX_JOB_SLOTS (default: the number of cores) sets how many; the lock files live in
# build/job-slots.
set -euo pipefail

slots="${OVIX_JOB_SLOTS:-$(nproc 2>/dev/null || echo 4)}"
dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/job-slots"
mkdir -p "$dir"

while true; do
    for ((slot = 0; slot < slots; ++slot)); do
        exec {lock}>"$dir/$slot"
        # The command inherits the locked descriptor, so the slot is free again when it ends.
        if flock --nonblock "$lock"; then
            exec "$@"
        fi
        exec {lock}>&-
    done
    sleep 0.2
done
