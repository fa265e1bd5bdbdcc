#!/usr/bin/env bash
# Runs a test program with its own session bus and an unlocked gnome-keyring in a private
# home, so the keyring tests never touch the user's keyring. Exit 77 (skipped) when
# gnome-keyring is not installed.
set -euo pipefail
if ! command -v gnome-keyring-daemon >/dev/null || ! command -v dbus-run-session >/dev/null; then
  echo "gnome-keyring-daemon or dbus-run-session is not installed: keyring tests skipped" >&2
  exit 77
fi
home=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-keyring-XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$home" "$XDG_RUNTIME_DIR"
exec dbus-run-session -- bash -c '
  # A login keyring with a throw-away password, created and unlocked without a prompt.
  printf "kelvane-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  KELVANE_TEST_KEYRING=1 exec "$@"' keyring "$@"
