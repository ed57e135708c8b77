#!/bin/sh
# The package tool on a small tree, run after run as an incremental build would:
#   pack_resources.sh TOOL WORKDIR
# The package must hold exactly what the sources package into: images scrambled with the key, other files
# as they are, nothing for a source that is gone, and no file rewritten whose bytes are already right.
set -u
tool=$1
work=$2
rm -rf "$work"
src="$work/resources"
pkg="$work/package"
out="$work/out.txt"
mkdir -p "$src/img" "$src/config/deep"
fail() {
  echo "FAILED: $*"
  echo "--- last run"; cat "$out"
  echo "--- package"; (cd "$pkg" 2>/dev/null && find . | sort)
  exit 1
}
pack() { "$tool" "$src" "$pkg" "$1" >"$out" 2>&1 || fail "exit status $? with key $1"; }
said() { grep -q "$1" "$out" || fail "expected '$1'"; }
# The identity of a package file: a rewrite replaces it (written beside and renamed), so its inode changes.
id() { stat -c '%i %y' "$pkg/$1"; }
same() { cmp -s "$1" "$2" || fail "$2 does not hold what it should"; }

printf '\000\132\377' >"$src/img/a.png"
printf 'x = 1\n' >"$src/config/deep/b.txt"
printf 'build file\n' >"$src/CMakeLists.txt"
printf 'notes\n' >"$src/config/README.md"
printf '\132\000\245dataencrypto' >"$work/a.png.0x5A"
printf '\001\133\376dataencrypto' >"$work/a.png.0x01"

# A first run packages everything but the build files.
pack 0x5A
said "2 written, 0 removed, 0 unchanged"
same "$work/a.png.0x5A" "$pkg/img/a.png"
same "$src/config/deep/b.txt" "$pkg/config/deep/b.txt"
[ ! -e "$pkg/CMakeLists.txt" ] && [ ! -e "$pkg/config/README.md" ] || fail "a build file was packaged"

# Nothing changed, or only file times: nothing is rewritten.
before_a=$(id img/a.png)
before_b=$(id config/deep/b.txt)
touch "$src/img/a.png" "$src/config/deep/b.txt"
pack 0x5A
said "0 written, 0 removed, 2 unchanged"
[ "$(id img/a.png)" = "$before_a" ] && [ "$(id config/deep/b.txt)" = "$before_b" ] || fail "an unchanged file was rewritten"

# A changed source is written again, even when its package copy is newer; the others are left alone.
printf 'x = 2\n' >"$src/config/deep/b.txt"
touch -d '2000-01-01' "$src/config/deep/b.txt"
pack 0x5A
said "1 written, 0 removed, 1 unchanged"
same "$src/config/deep/b.txt" "$pkg/config/deep/b.txt"
[ "$(id img/a.png)" = "$before_a" ] || fail "the image was rewritten"

# A package copy changed by hand is put right.
printf 'edited' >"$pkg/img/a.png"
pack 0x5A
said "1 written, 0 removed, 1 unchanged"
same "$work/a.png.0x5A" "$pkg/img/a.png"

# A new file is added; a removed one, its folders and anything else without a source go.
printf 'new\n' >"$src/img/c.txt"
rm -r "$src/config/deep"
printf 'stale' >"$pkg/img/stale.png.part"
mkdir -p "$pkg/old/inner" && printf 'old' >"$pkg/old/inner/d.png"
pack 0x5A
said "1 written, 3 removed, 1 unchanged"
same "$src/img/c.txt" "$pkg/img/c.txt"
for gone in config/deep img/stale.png.part old; do
  [ ! -e "$pkg/$gone" ] || fail "$gone is still in the package"
done
[ -d "$pkg/config" ] || fail "config/ has a source folder and must stay"

# A new key rewrites the images and nothing else.
before_c=$(id img/c.txt)
pack 1
said "1 written, 0 removed, 1 unchanged"
same "$work/a.png.0x01" "$pkg/img/a.png"
[ "$(id img/c.txt)" = "$before_c" ] || fail "a file that is no image was rewritten for the key"

# A package folder that holds the sources, or lies among them, is refused before anything is touched.
"$tool" "$src" "$work" 0x5A >"$out" 2>&1 && fail "a package folder around the sources was accepted"
said "must not contain each other"
"$tool" "$src" "$src/img" 0x5A >"$out" 2>&1 && fail "a package folder inside the sources was accepted"
[ -f "$src/img/a.png" ] && [ -f "$src/img/c.txt" ] || fail "a source was removed"
"$tool" "$src" "$pkg" 0x5Q >"$out" 2>&1 && fail "a bad key was accepted"
said "bad key"
echo "pack_resources: every case passed"
