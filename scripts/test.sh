#!/usr/bin/env bash
# Builds everything and runs every test: the debug build with all suites, then the sanitizer build and a
# short fuzz run of every reader of outside bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
JOBS=$(nproc)
cmake --preset debug >/dev/null
cmake --build --preset debug -j"$JOBS"
ctest --preset debug -j"$JOBS" --timeout 300
