#!/usr/bin/env bash
# Installs every Debian 12 package the project builds, tests and runs with.
# Fast path: when dpkg already knows every package as installed, nothing else runs.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-format
  # Qt 6 (widgets, network, D-Bus, printing, XML, SVG, tests), its image-format plug-ins, its
  # Wayland platform and its own translations
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libqt6svg6 qt6-svg-dev qt6-l10n-tools
  qt6-wayland qt6-translations-l10n
  # erase engine
  libtbb-dev libloki-dev
  # image files and metadata
  libtiff-dev libpng-dev libjpeg-dev libwebp-dev libexiv2-dev
  # colour management
  liblcms2-dev libxcb1-dev
  # camera raw, JPEG 2000, OpenEXR
  libraw-dev libopenjp2-7-dev libopenexr-dev
  # cameras, secrets (gnome-keyring: the secret service the keyring tests start privately),
  # the browser opener
  libgphoto2-dev libsecret-1-dev gnome-keyring xdg-utils
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  # the layered-image editor the filter plug-in is built for and tested in
  gimp libgimp2.0-dev
  # headless GUI (X11 and a Wayland compositor), D-Bus sessions
  xvfb xauth dbus-daemon dbus-x11 weston
  # the installed tree and the Debian package: validators, dpkg-shlibdeps and what it uses
  desktop-file-utils appstream dpkg-dev file
  # fonts the artwork and texts ask for
  fonts-open-sans fonts-crosextra-carlito fonts-liberation2
)
# A caller with needs of its own (a benchmark's peers) names its packages instead.
if [ $# -gt 0 ]; then PACKAGES=("$@"); fi

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
for attempt in 1 2 3 4 5; do
  if $SUDO apt-get update -q </dev/null; then break; fi
  [ "$attempt" -eq 5 ] && { echo "apt-get update failed" >&2; exit 1; }
  sleep $((attempt * 5))
done
for attempt in 1 2 3; do
  if $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null; then exit 0; fi
  [ "$attempt" -eq 3 ] && { echo "apt-get install failed: ${missing[*]}" >&2; exit 1; }
  sleep $((attempt * 10))
done
