#!/usr/bin/env bash
# Installs what the project needs, builds it and opens Kelvane on the sample photo, or on the
# photo given as the first argument.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_TEST_HOOKS=OFF
cmake --build "$BUILD_DIR"
photo=${1:-tools/erase/sample/meadow.png}
app="$BUILD_DIR/bin/kelvane"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$app" "$photo"
fi
echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are not set)."
if command -v xvfb-run >/dev/null 2>&1; then
  echo "run.sh: starting Kelvane on a virtual display (xvfb-run): it runs, but no window appears on"
  echo "run.sh: a screen. Press Ctrl+C to stop it. On a desktop, run ./run.sh from a terminal there,"
  echo "run.sh: or point DISPLAY at an X server: DISPLAY=:0 ./run.sh"
  exec xvfb-run -a -s '-screen 0 1920x1080x24' "$app" "$photo"
fi
echo "run.sh: xvfb-run is missing (scripts/install-deps.sh installs it). Start Kelvane on a display"
echo "run.sh: with: DISPLAY=:0 $app $photo"
exit 1
