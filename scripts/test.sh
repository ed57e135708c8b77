#!/usr/bin/env bash
# Builds everything and runs every test. First the guards that need no build (includes along the layers,
# clang-format, pyflakes), then the debug build with all suites, the address/undefined sanitizer build and
# the thread sanitizer build with all suites again (the generated assets are regenerated and compared
# meanwhile), and a short fuzz run of every reader of outside bytes.
# Every build treats warnings as errors. Build logs are shown only when a step fails; a fuzz target whose
# binary and corpus are unchanged since its last clean run is not run again. Each stage prints its time.
# After the debug suites come the browser build (the web preset) and its tests in headless Chromium, and
# its main paths in WebKit and Gecko (web/tests/engines.test.mjs, each on an X server of its own).
# HQ_FUZZ_SECONDS (default 20) sets the time per fuzz target; HQ_SKIP_SANITIZERS=1 stops after the debug
# suites and the browser's.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
JOBS=$(nproc)
FUZZ_SECONDS=${HQ_FUZZ_SECONDS:-20}

# Runs a command with its output kept aside; prints it only on failure.
quietly() {
  local log
  log=$(mktemp)
  if "$@" >"$log" 2>&1; then
    rm -f "$log"
  else
    local status=$?
    cat "$log"
    rm -f "$log"
    return $status
  fi
}

# Configures and builds a preset, warnings as errors.
build() {
  cmake --preset "$1" -DHQ_WERROR=ON >/dev/null
  quietly cmake --build --preset "$1" -j"$JOBS" "${@:2}"
}

# Seconds since the previous call, for the stage lines.
STAGE_START=$SECONDS
took() {
  echo "[time] $1: $((SECONDS - STAGE_START)) s"
  STAGE_START=$SECONDS
}

# Runs ctest for a preset (more ctest arguments may follow), printing the summary (and the failures' output
# when there are any).
run_ctest() {
  local log status=0
  log=$(mktemp)
  ctest --preset "$1" -j"$JOBS" --timeout 300 "${@:2}" >"$log" 2>&1 || status=$?
  if ((status)); then
    cat "$log"
  else
    echo "[$1]"
    grep -E '^[0-9]+% tests passed' "$log"
    PASSED=$((PASSED + $(grep -cE 'Test +#[0-9]+: .* +Passed' "$log" || true)))
    SKIPPED=$((SKIPPED + $(grep -cE 'Test +#[0-9]+: .* +\*\*\*Skipped' "$log" || true)))
  fi
  rm -f "$log"
  return $status
}
PASSED=0
SKIPPED=0
# The closing line CI reads: every test of every ctest run above.
summary() { echo "tests: $PASSED passed, 0 failed, $SKIPPED skipped"; }

python3 scripts/check_layers.py
scripts/check_style.sh
took "checks"

# The browser build and its tests (node's test runner; its counts join the summary): first those in headless
# Chromium, all files at once, then the phone-life tests and the other engines' (WebKit and Gecko, two more
# browsers), after them so that they do not crowd the first set's timing (a bot playing in real time), with
# the test that a run killed from outside leaves no browser or X server running (web/tests/tether.mjs).
# Its TinyXML-2 is compiled from the source kept beside the checkout (../shared/third_party); without that
# folder the browser stage is skipped with a line that says so.
node_tests() {
  local name=$1 log status=0
  shift
  log=$(mktemp)
  node --test "$@" >"$log" 2>&1 || status=$?
  if ((status)); then
    cat "$log"
  else
    echo "[$name]"
    grep -E '^# (pass|fail|skipped) ' "$log" | tr '\n' ' '
    echo
    PASSED=$((PASSED + $(sed -n 's/^# pass //p' "$log")))
    SKIPPED=$((SKIPPED + $(sed -n 's/^# skipped //p' "$log")))
  fi
  rm -f "$log"
  return $status
}
run_web() {
  if [ ! -d ../shared/third_party/tinyxml2-9.0.0 ]; then
    echo "[web] skipped: ../shared/third_party/tinyxml2-9.0.0 is not beside the checkout"
    return 0
  fi
  build web
  node_tests web $(ls web/tests/*.test.mjs | grep -Ev '/(engines|phone|killed)\.test\.mjs$')
  node_tests "web: phone life, WebKit and Gecko, killed runs" web/tests/phone.test.mjs web/tests/engines.test.mjs \
    web/tests/killed.test.mjs
}

build debug
run_ctest debug
took "debug build and suites"
run_web
took "browser build and tests"
if [ "${HQ_SKIP_SANITIZERS:-0}" = 1 ]; then
  summary
  exit 0
fi

# The asset check (regenerating art, songs and sounds: a few minutes of one core) runs beside the builds.
ASSETS_LOG=$(mktemp)
scripts/check_assets.py >"$ASSETS_LOG" 2>&1 &
ASSETS_PID=$!

# The suites' one-process runs (label oneprocess: each suite whole, in one process, to catch state a test
# leaves behind) check the reset path, which is the same in every build: the debug run has them.
build asan
run_ctest asan -LE oneprocess
took "asan build and suites"

build tsan
run_ctest tsan -LE oneprocess
took "tsan build and suites"
assets_status=0
wait "$ASSETS_PID" || assets_status=$?
cat "$ASSETS_LOG"
rm -f "$ASSETS_LOG"
((assets_status == 0))
took "asset check (waited for)"

# Fuzzing: every fuzz/NAME.cpp, seeded with fuzz/corpus/NAME; new inputs go to the build tree only.
targets=()
for src in fuzz/*.cpp; do
  [ -e "$src" ] && targets+=("fuzz_$(basename "$src" .cpp)")
done
if ((${#targets[@]} == 0)); then
  summary
  exit 0
fi
build fuzz --target "${targets[@]}"
FUZZ_DIR=build/fuzz
mkdir -p "$FUZZ_DIR/stamps" "$FUZZ_DIR/artifacts"

fuzz_one() {
  local target=$1 name=${1#fuzz_}
  local corpus="fuzz/corpus/$name" work="$FUZZ_DIR/corpus/$name" stamp="$FUZZ_DIR/stamps/$name"
  mkdir -p "$corpus" "$work"
  local digest
  digest=$( (sha256sum "$FUZZ_DIR/fuzz/$target"; find "$corpus" -type f -exec sha256sum {} + | sort) | sha256sum)
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$digest" ]; then
    return 0
  fi
  local log="$FUZZ_DIR/$name.log"
  local seeds=()  # read-only extra seeds: the real-world MIDI files, when the test data is there
  if [ "$name" = midi_reader ] && [ -d ../shared/testdata/midi ]; then seeds=(../shared/testdata/midi); fi
  if "$FUZZ_DIR/fuzz/$target" -max_total_time="$FUZZ_SECONDS" -timeout=10 -max_len=32768 -rss_limit_mb=2048 \
      -artifact_prefix="$FUZZ_DIR/artifacts/$name-" "$work" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    echo "$digest" >"$stamp"
    echo "[fuzz] $name: $(grep -E '^Done [0-9]+ runs' "$log" || echo done)"
  else
    tail -n 60 "$log"
    echo "[fuzz] $name FAILED (log: $log, inputs: $FUZZ_DIR/artifacts/$name-*)"
    return 1
  fi
}

. scripts/pool.sh
POOL_JOBS=$JOBS
for target in "${targets[@]}"; do
  pool_run fuzz_one "$target"
done
pool_wait
took "fuzz build and runs"
((POOL_FAILED)) || summary
exit $POOL_FAILED
