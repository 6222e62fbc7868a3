#!/usr/bin/env bash
# A compiler launcher: runs its command once it holds one of the job slots that test.sh hands out.
# test.sh builds several trees at the same time, each ninja starting a job per core; the slots
# keep the jobs of all trees together to one per core, so they share the cores and the memory
# instead of multiplying them. A slot is a byte in the named pipe OVIX_JOB_SLOTS_FIFO, taken
# before the command and given back after it, as make's job server does; waiting for one costs
# nothing. Outside test.sh, with no such pipe, the command runs at once.
set -uo pipefail

fifo="${OVIX_JOB_SLOTS_FIFO:-}"
if [ -z "$fifo" ] || [ ! -p "$fifo" ]; then
    exec "$@"
fi

exec {slots}<>"$fifo"
IFS= read -r -n 1 -u "$slots" slot
"$@"
status=$?
printf '%s' "$slot" >&"$slots"
exit "$status"
