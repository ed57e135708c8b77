#!/usr/bin/env bash
# The long fuzz run: every fuzz target until 10 million executions or an hour, whichever comes first,
# a few targets at a time at low priority. Seeds are fuzz/corpus/NAME (plus the real-world MIDI files for
# midi_reader when ../shared/testdata is there); new inputs go to build/fuzz/long/corpus only.
# Prints one line per target and writes the same table to build/fuzz/long/summary.md:
#   target, executions, coverage (edges, features) at the end, seconds run, and whether it reached the
#   execution goal or was stopped by the time limit.
# HQ_FUZZ_LONG_RUNS (default 10000000), HQ_FUZZ_LONG_SECONDS (default 3600) and HQ_FUZZ_LONG_JOBS (targets at
# once, default 3) change the limits; name targets as arguments (midi_reader plist ...) to run only those.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${HQ_FUZZ_LONG_RUNS:-10000000}
SECONDS_PER_TARGET=${HQ_FUZZ_LONG_SECONDS:-3600}
JOBS=${HQ_FUZZ_LONG_JOBS:-3}
OUT=build/fuzz/long

names=("$@")
if ((${#names[@]} == 0)); then
  for src in fuzz/*.cpp; do names+=("$(basename "$src" .cpp)"); done
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$JOBS" --target "${names[@]/#/fuzz_}" >/dev/null
mkdir -p "$OUT/artifacts"

run_one() {
  local name=$1 work="$OUT/corpus/$1" log="$OUT/$1.log" seeds=()
  mkdir -p "$work"
  if [ "$name" = midi_reader ] && [ -d ../shared/testdata/midi ]; then seeds=(../shared/testdata/midi); fi
  local start status=0
  start=$(date +%s)
  nice -n 10 "build/fuzz/fuzz/fuzz_$name" -runs="$RUNS" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 \
    -max_len=32768 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$OUT/artifacts/$name-" \
    "$work" "fuzz/corpus/$name" "${seeds[@]}" >"$log" 2>&1 || status=$?
  local took=$(($(date +%s) - start))
  local execs cov ft outcome
  execs=$(grep -oE '^stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?')
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+' || echo '?')
  ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+' || echo '?')
  if ((status)); then
    outcome="FAILED (exit $status, log $log)"
  elif [ "$execs" != '?' ] && ((execs >= RUNS)); then
    outcome="reached $RUNS executions"
  else
    outcome="stopped by the time limit"
  fi
  echo "| $name | $execs | $cov | $ft | $took | $outcome |"
  return $status
}

{
  echo "| target | executions | edges (cov) | features (ft) | seconds | outcome |"
  echo "|---|---|---|---|---|---|"
} >"$OUT/summary.md"
record() { run_one "$1" >>"$OUT/summary.md"; }
. scripts/pool.sh
POOL_JOBS=$JOBS
for name in "${names[@]}"; do
  pool_run record "$name"
done
pool_wait
cat "$OUT/summary.md"
exit $POOL_FAILED
