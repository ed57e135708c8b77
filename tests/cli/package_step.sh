#!/bin/sh
# The build's package step (cmake/Package.cmake) in a small project of its own, built again and again as a
# developer would:
#   package_step.sh CMAKE TOOL REPO WORKDIR
# The step must run exactly when an input changed (a file's bytes, the set of files, the key) and leave the
# package equal to what a clean build makes.
set -u
cmake=$1
tool=$2
repo=$3
work=$4
rm -rf "$work"
src="$work/res"
proj="$work/project"
bld="$work/build"
pkg="$bld/package"
out="$work/out.txt"
mkdir -p "$src/img" "$proj"
fail() {
  echo "FAILED: $*"
  echo "--- last build"; cat "$out"
  echo "--- package"; (cd "$pkg" 2>/dev/null && find . | sort)
  exit 1
}
cat >"$proj/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(package_step NONE)
include($repo/cmake/Package.cmake)
set(KEY 0x5A CACHE STRING "")
hq_package_step(TARGET package SOURCE $src PACKAGE \${CMAKE_BINARY_DIR}/package KEY \${KEY}
                TOOL $tool TOOL_DEPENDS $tool)
EOF
build() { "$cmake" --build "$bld" >"$out" 2>&1 || fail "the build failed"; }
ran() { grep -q "pack_resources: $1" "$out" || fail "expected the step to say '$1'"; }
idle() { ! grep -q "pack_resources:" "$out" || fail "the step ran with no input changed"; }
# File times move on in clock ticks of a few milliseconds: before an edit, wait until a new file would be
# newer than the step's stamp, as it always is when a person edits between builds.
stamp="$bld/package.stamp"
tick() {
  i=0
  while touch "$work/tick" && [ ! "$work/tick" -nt "$stamp" ] && [ $i -lt 200 ]; do
    sleep 0.01
    i=$((i + 1))
  done
}

printf 'image' >"$src/img/a.png"
printf 'one\n' >"$src/b.txt"
"$cmake" -S "$proj" -B "$bld" -DKEY=0x5A >"$out" 2>&1 || fail "configure failed"
build
ran "2 written, 0 removed, 0 unchanged"
build
idle

# A changed file runs the step; the build after it does not.
tick
printf 'two\n' >"$src/b.txt"
build
ran "1 written, 0 removed, 1 unchanged"
cmp -s "$src/b.txt" "$pkg/b.txt" || fail "b.txt is not the new one"
build
idle

# A new file and then a removed one: the set changed, so the step runs and the package follows.
tick
printf 'new\n' >"$src/img/c.txt"
build
ran "1 written, 0 removed, 2 unchanged"
[ -f "$pkg/img/c.txt" ] || fail "the new file is not in the package"
tick
rm "$src/b.txt"
build
ran "0 written, 1 removed, 2 unchanged"
[ ! -e "$pkg/b.txt" ] || fail "the removed file is still in the package"
build
idle

# A new key repackages the image.
tick
"$cmake" -S "$proj" -B "$bld" -DKEY=0x01 >"$out" 2>&1 || fail "configure with a new key failed"
build
ran "1 written, 0 removed, 1 unchanged"
build
idle
echo "package step: every case passed"
