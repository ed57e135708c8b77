#!/usr/bin/env bash
# Builds the game and plays it. Without a display it says so and runs a headless autoplay demo that writes
# a screenshot. Extra arguments go to the game (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target harmonyquest >/dev/null
exec build/release/desktop/harmonyquest "$@"
