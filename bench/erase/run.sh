#!/usr/bin/env bash
# Erase benchmark: kelvane-erase against G'MIC, OpenCV and scikit-image on the same photos.
# Run by hand, never from CI: installs the peers, builds the tool, then runs erase_bench.py
# with any arguments given here (see `bench/erase/run.sh --help`). Writes bench/erase/RESULTS.md,
# and the photos, results and contact sheets under bench/erase/out/.
set -euo pipefail
cd "$(dirname "$0")/../.."
bench/erase/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --target kelvane-erase
# Debian's interpreter: the peers' modules are installed for it.
exec /usr/bin/python3 bench/erase/erase_bench.py --tool "$BUILD_DIR/tools/erase/kelvane-erase" "$@"
