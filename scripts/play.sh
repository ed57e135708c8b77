#!/usr/bin/env bash
# Builds the game and plays it. Without a display it says so and runs a headless autoplay demo that writes
# a screenshot. Extra arguments go to the game (see --help).
#
# --web builds the browser version instead and serves it on a local port (--port N, default 8080), printing
# the address to open and the ones a phone on the same network would open: plain http, and https on the
# port N + 363 (8443 by default) with a certificate made on this computer by openssl (build/web/tls).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
if [ "${1:-}" = --web ]; then
  shift
  port=8080
  if [ "${1:-}" = --port ] && [ -n "${2:-}" ]; then port=$2; fi
  echo "Building the browser version in build/web..."
  cmake --preset web >/dev/null
  log=build/web/play-build.log
  cmake --build --preset web -j"$(nproc)" >"$log" 2>&1 || {
    echo "The build failed; the end of its log ($log):"
    tail -n 40 "$log"
    exit 1
  }
  exec node web/serve.mjs --root build/web/site --port "$port" --https-port $((port + 363)) --tls-dir build/web/tls
fi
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
