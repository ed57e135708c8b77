#!/usr/bin/env bash
# Style guards of the test command: every C++ file as the committed .clang-format lays it out, and no
# unused or undefined name in the Python of tools/ and scripts/ (pyflakes). Each failure says what to run.
set -uo pipefail
cd "$(dirname "$0")/.."

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t cxx < <(git ls-files --cached --others --exclude-standard -- '*.h' '*.hpp' '*.cpp' '*.cc' '*.c')
else
  mapfile -t cxx < <(find . -path ./build -prune -o -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \
    -o -name '*.cc' -o -name '*.c' \) -print | sed 's|^\./||' | sort)
fi
existing=()
for f in "${cxx[@]}"; do [ -f "$f" ] && existing+=("$f"); done

status=0
unformatted=$(printf '%s\0' "${existing[@]}" | xargs -0 -n 40 -P "$(nproc)" clang-format --dry-run 2>&1 |
  grep -oE '^[^:]+:[0-9]+:[0-9]+: (warning|error)' | cut -d: -f1 | sort -u)
if [ -n "$unformatted" ]; then
  echo "[format] not laid out as .clang-format says:"
  sed 's/^/  /' <<<"$unformatted"
  echo "[format] fix with: clang-format -i $(tr '\n' ' ' <<<"$unformatted")"
  status=1
else
  echo "[format] ${#existing[@]} C++ files formatted"
fi

if ! flakes=$(pyflakes3 tools scripts 2>&1); then
  echo "[pyflakes] tools/ and scripts/:"
  sed 's/^/  /' <<<"$flakes"
  echo "[pyflakes] remove the unused names (or use them); check with: pyflakes3 tools scripts"
  status=1
else
  echo "[pyflakes] tools/ and scripts/ clean"
fi
exit $status
