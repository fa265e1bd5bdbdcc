#!/usr/bin/env bash
# Builds Kelvane's Debian package, kelvane_<version>_<arch>.deb in the build folder (BUILD_DIR,
# "build" unless set). Install it with: sudo apt install ./build/kelvane_*.deb
# The package never holds the test commands, whatever the build folder was configured with.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELVANE_BUILD_TESTS=OFF -DKELVANE_BUILD_BENCH=OFF
fi
cmake --build "$BUILD_DIR" --target kelvane_application
(cd "$BUILD_DIR" && cpack -G DEB)
ls "$BUILD_DIR"/kelvane_*.deb
