#!/usr/bin/env bash
# Installs what the project needs, builds the application (not the tests or benchmarks) and
# opens Kelvane on the sample photo, or on the photo given as the first argument.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
options=(-DKELVANE_TEST_HOOKS=OFF)
# A new build folder builds only the application; one that test.sh made keeps its tests.
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  options+=(-DKELVANE_BUILD_TESTS=OFF -DKELVANE_BUILD_BENCH=OFF)
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
cmake --build "$BUILD_DIR" --target kelvane_application
photo=${1:-tools/erase/sample/meadow.png}
app="$BUILD_DIR/bin/kelvane"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$app" -- "$photo"
fi
echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are not set)."
if command -v xvfb-run >/dev/null 2>&1; then
  echo "run.sh: starting Kelvane on a virtual display (xvfb-run): it runs, but no window appears on"
  echo "run.sh: a screen. Press Ctrl+C to stop it. On a desktop, run ./run.sh from a terminal there,"
  echo "run.sh: or point DISPLAY at an X server: DISPLAY=:0 ./run.sh"
  exec xvfb-run -a -s '-screen 0 1920x1080x24' "$app" -- "$photo"
fi
echo "run.sh: xvfb-run is missing (scripts/install-deps.sh installs it). Start Kelvane on a display"
echo "run.sh: with: DISPLAY=:0 $app -- $photo"
exit 1
