#!/usr/bin/env bash
# Builds the game and plays it. Without a display it says so and runs a headless autoplay demo that writes
# a screenshot. Extra arguments go to the game (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
if [ ! -f build/release/CMakeCache.txt ]; then
  echo "First run: setting up the build in build/release (this happens once)."
fi
cmake --preset release >/dev/null
# The build's own progress, on one line, only when there is something to build.
log=build/release/play-build.log
cmake --build --preset release -j"$(nproc)" --target harmonyquest 2>&1 | tee "$log" | awk '
  /^\[ *[0-9]+%\] (Building|Linking|Generating|Packing)/ {
    if (!shown) { print "Building the game..."; shown = 1 }
    match($0, /[0-9]+%/); printf "\r  %s", substr($0, RSTART, RLENGTH); fflush()
  }
  END { if (shown) print "\r  done." }' || {
  echo
  echo "The build failed; the end of its log ($log):"
  tail -n 40 "$log"
  exit 1
}
exec build/release/desktop/harmonyquest "$@"
