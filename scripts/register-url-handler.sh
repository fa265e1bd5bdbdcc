#!/usr/bin/env bash
# Registers this build of Kelvane for the user as the handler of "kelvane:" addresses, so
# the browser can hand a web sign-in back to the running application. Writes one desktop
# entry into the user's applications folder; nothing else. An installed package needs none of
# this: its entry is registered when it installs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$here/build/bin/kelvane}
if [[ ! -x $binary ]]; then
  echo "No Kelvane program at $binary: build it first (./run.sh builds it)." >&2
  exit 1
fi
id=org.kelvane.kelvane
applications=${XDG_DATA_HOME:-$HOME/.local/share}/applications
mkdir -p "$applications"
entry=$applications/$id.desktop
# The program's path, quoted by the desktop-entry rules for Exec ("\\", "\"", "`", "$").
quoted=$binary
for c in '\\' '"' '`' '$'; do quoted=${quoted//"$c"/\\\\$c}; done
while IFS= read -r line; do
  case $line in
    "Exec=kelvane %U") printf 'Exec="%s" %%U\n' "$quoted" ;;
    TryExec=*) printf 'TryExec=%s\n' "$binary" ;;
    *) printf '%s\n' "$line" ;;
  esac
done <"$here/desktop/$id.desktop" >"$entry"
if command -v xdg-mime >/dev/null; then
  xdg-mime default "$id.desktop" x-scheme-handler/kelvane
fi
if command -v update-desktop-database >/dev/null; then
  update-desktop-database "$applications" >/dev/null 2>&1 || true
fi
echo "Registered $binary for kelvane: addresses ($entry)."
