#!/usr/bin/env bash
# Refreshes the golden values of the determinism check (tests/desktop/determinism.golden) from this
# checkout's seeded autoplay run. Only for a change that means to alter what that run plays or draws: commit
# the new file with the change and say why.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset debug >/dev/null
cmake --build --preset debug -j"$(nproc)" --target test_desktop >/dev/null
HQ_REFRESH_GOLDEN=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy build/debug/tests/test_desktop \
  --gtest_filter='DeterminismTest.*' --gtest_brief=1
git --no-pager diff --stat -- tests/desktop/determinism.golden
