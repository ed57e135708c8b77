#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need, only those that are missing.
set -euo pipefail
PACKAGES=(
  build-essential cmake pkg-config clang libclang-rt-14-dev clang-format python3 pyflakes3
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libfluidsynth-dev timgm6mb-soundfont
  rapidjson-dev libtinyxml2-dev libfontconfig-dev fontconfig fonts-dejavu-core fonts-wqy-microhei zlib1g-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev libsmf-dev openjdk-17-jdk-headless
  fluidsynth fluid-soundfont-gm sox lame python3-pil python3-numpy  # the asset pipeline, for its check
  desktop-file-utils appstream dpkg-dev
  emscripten libstb-dev chromium openssl  # the browser build, its tests, the https address of --web
  webkit2gtk-driver firefox-esr xvfb  # its tests in the other engines of phones' browsers (WebKit, Gecko)
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
