#!/bin/sh
# Runs the crash reporter's core benchmarks and prints our MD5 throughput as a multiple of md5sum's.
# Usage: bench/crashreport_core/compare.sh <build dir>
set -e
build=${1:-build}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench/crashreport_core/crashreport_core_bench" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_out="$out" --benchmark_out_format=json
/usr/bin/python3 - "$out" <<'PY'
import json, sys
runs = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
mb = 64 * 1024 * 1024 / 1e6
def rate(name):  # MB/s by wall-clock time, as md5sum is timed
    b = runs[name]
    return mb / (b["real_time"] / 1e3)
ours, theirs = rate("BM_MD5"), rate("BM_Md5sumCommand/manual_time")
print("MD5: %.0f MB/s, md5sum: %.0f MB/s, ratio %.2f" % (ours, theirs, ours / theirs))
print("CRC-16: %.0f MB/s" % rate("BM_CRC16"))
print("log add (100 reports): %.2f ms, XML of 100 reports: %.2f ms" % (
    runs["BM_LogAddOneReportTo100"]["real_time"], runs["BM_LogToXml100Reports"]["real_time"]))
PY
