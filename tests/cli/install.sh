#!/bin/sh
# Installs the built game into a temporary prefix and makes its Debian package, then runs the game headless
# from each, far from the build tree:   install.sh BUILD_DIR WORKDIR
set -eu
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }
id=com.quillarbor.harmonyquest

# Runs an installed executable headless and checks that it read the package installed beside it.
runs_from() {
  exe=$1
  package=$2
  "$exe" --headless --frames 30 --verbose --data-dir "$work/data" >"$work/out.txt" 2>&1 ||
    { cat "$work/out.txt"; fail "$exe exited $?"; }
  grep -q "package $package," "$work/out.txt" || { cat "$work/out.txt"; fail "$exe did not use $package"; }
  "$exe" --version | grep -qx "harmonyquest [0-9.]*" || fail "$exe --version"
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/harmonyquest share/harmonyquest/package/data/song_list.json share/applications/$id.desktop \
         share/metainfo/$id.metainfo.xml; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for size in 16 24 32 48 64 128 256; do
  [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" ] || fail "no ${size}px icon"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "the desktop entry"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$work/appstream.txt" 2>&1 ||
    { cat "$work/appstream.txt"; fail "the metainfo"; }
fi
# A real package holds what the game reads; the executable finds it through its own location.
real=$(cd "$prefix/share/harmonyquest/package" && pwd -P)
runs_from "$prefix/bin/harmonyquest" "$real"

# The Debian package, unpacked into a root of its own.
cpack -G DEB -B "$work/deb" --config "$build/CPackConfig.cmake" >"$work/cpack.txt" 2>&1 ||
  { cat "$work/cpack.txt"; fail "cpack"; }
deb=$(ls "$work"/deb/harmonyquest_*.deb)
dpkg-deb -f "$deb" Depends | grep -q "libsdl2" || fail "the package names no libraries"
dpkg-deb -x "$deb" "$work/root"
[ -f "$work/root/usr/share/applications/$id.desktop" ] || fail "the package has no desktop entry"
real=$(cd "$work/root/usr/share/harmonyquest/package" && pwd -P)
runs_from "$work/root/usr/bin/harmonyquest" "$real"
rm -rf "$work"
