#!/bin/sh
# Runs one libFuzzer target for a bounded time. Any finding ends it with a non-zero status, the
# input that caused it in WORK/findings/ and the end of the fuzzer's log (the report) shown.
#
# usage: run_fuzzer.sh FUZZER WORK SECONDS DICTIONARY SEED_FOLDER...
set -eu
if [ $# -lt 5 ]; then
    echo "usage: $0 FUZZER WORK SECONDS DICTIONARY SEED_FOLDER..." >&2
    exit 2
fi
fuzzer=$1 work=$2 seconds=$3 dictionary=$4
shift 4
# The corpus grows in WORK and is kept for the next run; the seed folders are only read.
mkdir -p "$work/corpus" "$work/findings"
log=$work/last-run.log
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict="$dictionary" -artifact_prefix="$work/findings/" -print_final_stats=1 \
    "$work/corpus" "$@" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    # The log lists every input that found new coverage; the report of a finding is at its end.
    echo "$fuzzer: finding (status $status); reproduce with: $fuzzer $work/findings/<file>" >&2
    ls "$work/findings" >&2
    tail -n 60 "$log" >&2
else
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
fi
exit "$status"
