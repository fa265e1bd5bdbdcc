#!/usr/bin/env bash
# run-under-weston.sh TEST...
# Runs each test program once more under a headless Wayland compositor (weston) on Qt's Wayland
# platform. A program that cannot reach the compositor fails: Qt never falls back to another
# platform when QT_QPA_PLATFORM names one.
set -euo pipefail
runtime=$(mktemp -d)
chmod 700 "$runtime"
weston_pid=
cleanup() {
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT

XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --no-config --idle-time=0 \
  --socket=kelvane-test --width=1600 --height=1000 >"$runtime/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 1 100); do
  [ -S "$runtime/kelvane-test" ] && break
  kill -0 "$weston_pid" 2>/dev/null || { echo "weston did not start:" >&2; cat "$runtime/weston.log" >&2; exit 1; }
  sleep 0.1
done
[ -S "$runtime/kelvane-test" ] || { echo "weston's socket never appeared" >&2; exit 1; }

# The tests keep private runtime folders of their own: the compositor is named by its path.
export WAYLAND_DISPLAY=$runtime/kelvane-test QT_QPA_PLATFORM=wayland
status=0
for test in "$@"; do
  echo "== $(basename "$test") on Wayland"
  "$test" || status=1
done
exit $status
