#!/usr/bin/env bash
# Installs the Debian 12 packages the reader needs to build, run and test.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-svg-dev libqt6svg6-dev
    qt6-speech-dev qt6-speech-flite-plugin qt6-speech-speechd-plugin qt6-multimedia-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good libgl1-mesa-dri fonts-wqy-microhei
    qt6-translations-l10n
    xvfb xauth pulseaudio pulseaudio-utils speech-dispatcher speech-dispatcher-espeak-ng
    espeak-ng sox trayer xdotool x11-utils imagemagick appstream desktop-file-utils
    libxcb1-dev libfontconfig-dev clang-format-14 libopencc-dev openbox lintian man-db
    libzip-dev epubcheck
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
