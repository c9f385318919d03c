#!/usr/bin/env bash
# Prints how many compile jobs this machine can run at once: one per core, but no more than
# memory allows (the heaviest translation units take about 2.5 GB each). KS_JOBS overrides.
if [ -n "${KS_JOBS:-}" ]; then echo "$KS_JOBS"; exit 0; fi
cores=$(nproc)
avail_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
by_memory=$(( avail_kb / (2560 * 1024) ))
jobs=$(( cores < by_memory ? cores : by_memory ))
[ "$jobs" -ge 1 ] || jobs=1
echo "$jobs"
