#!/bin/sh
# Runs a libFuzzer target for a few seconds on a copy of its seed corpus in a temporary folder.
# Usage: run_fuzzer.sh <fuzzer> <seed folder> <seconds>
set -u
# Libraries below Qt keep caches that they never free; those are not the readers' leaks.
LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export LSAN_OPTIONS
work=$(mktemp -d /tmp/crashtrap-fuzz-run.XXXXXX) || exit 1
cp -r "$2/." "$work/corpus"
cd "$work" || exit 1
"$1" -max_total_time="$3" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus"
rc=$?
if [ "$rc" -eq 0 ]; then
    rm -rf "$work"
else
    echo "fuzzer failed; its findings are in $work" >&2
fi
exit "$rc"
