#!/usr/bin/env bash
# check-install.sh BUILD_DIR PHOTO
# Installs the build into a scratch root (DESTDIR) and uses it as the desktop would: the desktop
# entry and the metainfo validate, the installed kelvane answers --version, opens a photo given
# as a file:// address with a space and a non-ASCII letter, records it in the desktop's recent
# files, keeps its undo states in the cache folder and removes them when asked to quit.
set -euo pipefail
build=$1
photo=$2
id=org.kelvane.kelvane
scratch=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$scratch/root cmake --install "$build" --prefix /usr >/dev/null
root=$scratch/root/usr
for part in bin/kelvane bin/KelvaneLauncher lib/kelvane/KelvanePlugin.so \
    share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/scalable/apps/$id.svg share/icons/hicolor/16x16/apps/$id.png \
    share/icons/hicolor/512x512/apps/$id.png \
    share/kelvane/images/app_icon.png share/kelvane/kernels/RadialBrush.cifilter \
    share/kelvane/en.lproj/Localizable.strings share/kelvane/de.lproj/Localizable.strings \
    share/kelvane/HelpList.plist share/kelvane/KelvaneHelp.html share/kelvane/Acknowledgements.txt; do
  [ -e "$root/$part" ] || fail "$part is not installed"
done
if grep -q KELVANE_TEST_COMMANDS "$root/bin/kelvane"; then fail "the installed kelvane has the test commands"; fi
for entry in "$root"/share/applications/*.desktop; do
  desktop-file-validate "$entry" || fail "$(basename "$entry") does not validate"
done
appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" >/dev/null ||
  fail "the metainfo does not validate: $(appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml")"
grep -q '^Exec=kelvane %U$' "$root/share/applications/$id.desktop" || fail "Exec is not 'kelvane %U'"
for type in image/jpeg image/png image/tiff image/x-canon-cr2 image/x-adobe-dng x-scheme-handler/kelvane; do
  grep -q "^MimeType=.*$type;" "$root/share/applications/$id.desktop" || fail "the entry does not list $type"
done

version=$("$root/bin/kelvane" --version)
[[ $version =~ ^Kelvane\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version said: $version"
"$root/bin/kelvane" --help | grep -q '^Usage: kelvane' || fail "--help shows no usage"
status=0
"$root/bin/kelvane" --no-such-option 2>"$scratch/refused.txt" || status=$?
[ "$status" -eq 2 ] && grep -q 'unknown option --no-such-option' "$scratch/refused.txt" ||
  fail "an unknown option ended with $status: $(cat "$scratch/refused.txt")"

# A private desktop session: its own folders, and a runtime folder only it may enter.
home=$scratch/home
mkdir -p "$home/data" "$home/config" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
export XDG_RUNTIME_DIR=$home/runtime QT_QPA_PLATFORM=offscreen
cp "$photo" "$scratch/my photo ä.png"
# As a desktop passes it for %U: the space and the "ä" (UTF-8) %-escaped.
address="file://$scratch/my%20photo%20%C3%A4.png"
"$root/bin/kelvane" "$address" >"$scratch/out.txt" 2>&1 &
pid=$!
undo=
for _ in $(seq 1 300); do
  undo=$(find "$XDG_CACHE_HOME/Kelvane/UndoCache" -mindepth 2 -name '*.tiff' 2>/dev/null | head -1 || true)
  [ -n "$undo" ] && break
  kill -0 "$pid" 2>/dev/null || fail "kelvane ended early: $(cat "$scratch/out.txt")"
  sleep 0.1
done
[ -n "$undo" ] || fail "the photo's first undo state never appeared under the cache folder"
folder=$(dirname "$undo")
[[ $(basename "$folder") == "$pid"-* ]] || fail "the undo folder $folder is not this process's"
for _ in $(seq 1 100); do
  grep -q 'my%20photo%20%C3%A4.png' "$XDG_DATA_HOME/recently-used.xbel" 2>/dev/null && break
  sleep 0.1
done
grep -q 'my%20photo%20%C3%A4.png' "$XDG_DATA_HOME/recently-used.xbel" ||
  fail "the photo is not in the desktop's recent files"

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "kelvane ended with $status: $(cat "$scratch/out.txt")"
[ ! -e "$folder" ] || fail "the undo folder $folder is still there after quitting"
echo "ok: installed kelvane ran from $root"
