#!/usr/bin/env bash
# Installs what the project needs, builds it and runs the main job.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR"
# Until the application window exists: erase the pole from the sample photo.
sample=tools/erase/sample
"$BUILD_DIR/tools/erase/kelvane-erase" --mask "$sample/meadow-mask.png" --method 0 --quality 0.5 \
    "$sample/meadow.png" "$PWD/$sample/meadow-erased.png"
