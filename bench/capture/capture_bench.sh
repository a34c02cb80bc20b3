#!/bin/sh
# Runs the capture benchmark with and without the reporter and prints installed/bare per case, on
# the CPU time of the timing thread (steadier than wall time on a shared machine).
# Usage: bench/capture/capture_bench.sh [build folder]
build=${1:-build}
for variant in bare installed; do
    "$build/bench/capture/bench_capture_$variant" --benchmark_format=csv 2>/dev/null |
        awk -F, -v v=$variant '/^"/ && !/name/ { gsub(/"/, "", $1); print v, $1, $4 }'
done | awk '{ t[$1 " " $2] = $3; names[$2] = 1 }
END { for (n in names) printf "%-16s bare %8.1f ms  installed %8.1f ms  ratio %.2f\n", n, t["bare " n], t["installed " n], t["installed " n] / t["bare " n] }'
