#!/usr/bin/env bash
# check-package.sh BUILD_DIR
# Builds the Debian package from the build tree and checks what it holds: the program, its
# desktop entry, icons and metainfo, the libraries it needs (found by dpkg-shlibdeps), what it
# recommends, and the scripts that register it with the desktop.
set -euo pipefail
build=$1
id=org.kelvane.kelvane
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || fail "cpack failed: $(cat "$out/cpack.log")"
deb=$(ls "$out"/kelvane_*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' >"$out/contents"
for part in ./usr/bin/kelvane ./usr/bin/KelvaneLauncher ./usr/lib/kelvane/KelvanePlugin.so \
    ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/$id.svg ./usr/share/icons/hicolor/48x48/apps/$id.png \
    ./usr/share/icons/hicolor/256x256/apps/$id.png ./usr/share/kelvane/images/app_icon.png \
    ./usr/share/kelvane/de.lproj/Localizable.strings; do
  grep -qxF "$part" "$out/contents" || fail "the package does not hold $part"
done
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libtbb12 libtiff6; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for package in qt6-wayland qt6-translations-l10n qt6-image-formats-plugins xdg-utils gnome-keyring platformtheme; do
  [[ $recommends == *"$package"* ]] || fail "Recommends lacks $package: $recommends"
done
dpkg-deb -e "$deb" "$out/control"
for script in postinst postrm; do
  [ -x "$out/control/$script" ] || fail "the package has no $script"
  grep -q update-desktop-database "$out/control/$script" || fail "$script does not update the desktop database"
done
echo "ok: $(basename "$deb")"
