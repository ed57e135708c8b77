#!/bin/sh
# The game's answers to mistakes a player can make, run on the real executable:
#   clear_errors.sh GAME WORKDIR CASE
# Each case checks the message the player gets and that the game goes on (or stops) as it should.
set -u
game=$1
work=$2
case_name=$3
rm -rf "$work"
mkdir -p "$work"
out="$work/out.txt"
err="$work/err.txt"
fail() {
  echo "FAILED: $*"
  echo "--- stdout"; cat "$out"
  echo "--- stderr"; cat "$err"
  exit 1
}
run() { "$game" "$@" >"$out" 2>"$err"; }

case "$case_name" in
  soundfont)
    # A file that is not a SoundFont: said on the terminal and in a toast, and the default one plays.
    echo "just some text" >"$work/not.sf2"
    run --headless --frames 30 --soundfont "$work/not.sf2" --data-dir "$work/data" || fail "exit status $?"
    grep -q "not.sf2 is not a SoundFont, so the music plays with " "$out" || fail "no toast"
    grep -q "not.sf2 is not a SoundFont" "$err" || fail "nothing on stderr"
    ! grep -q "silent" "$err" || fail "the music went silent"
    ;;
  datadir)
    # A data directory nothing can be written to: the game plays on and says why progress is not kept.
    run --headless --frames 30 --data-dir /proc || fail "exit status $?"
    grep -q "Your progress cannot be saved (" "$out" || fail "no toast"
    grep -q "progress cannot be saved in /proc" "$err" || fail "nothing on stderr"
    # A file in the way: its contents stay as they were.
    echo "keep me" >"$work/file"
    run --headless --frames 30 --data-dir "$work/file" || fail "exit status $?"
    grep -q "cannot be" "$out" || fail "no toast"
    grep -q "not a directory" "$err" || fail "nothing on stderr"
    [ "$(cat "$work/file")" = "keep me" ] || fail "the file changed"
    ;;
  package)
    # A package directory with no package in it: a clear error, not a black screen.
    mkdir -p "$work/empty"
    run --headless --frames 5 --package-dir "$work/empty" --data-dir "$work/data"
    status=$?
    [ "$status" -eq 1 ] || fail "exit status $status"
    grep -q "holds no game package (data/song_list.json is missing)" "$err" || fail "no message"
    ;;
  demo)
    # No display: the demo plays in a scratch directory; the player's own stays untouched.
    mkdir -p "$work/home"
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_DATA_HOME HOME="$work/home" \
      "$game" --seconds 30 >"$out" 2>"$err" || fail "exit status $?"
    grep -q "A bot plays this demo" "$out" || fail "no demo"
    [ -f "$work/home/.local/share/harmonyquest/screenshot.png" ] || fail "no screenshot"
    [ ! -e "$work/home/.local/share/harmonyquest/settings.xml" ] || fail "the demo wrote the player's settings"
    # A data directory named on the command line is still used.
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER HOME="$work/home" \
      "$game" --seconds 5 --data-dir "$work/chosen" >"$out" 2>"$err" || fail "exit status $?"
    [ -f "$work/chosen/screenshot.png" ] || fail "the chosen directory was not used"
    ;;
  version)
    run --version || fail "exit status $?"
    grep -qx "harmonyquest [0-9][0-9.]*" "$out" || fail "no version"
    ;;
  *)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
