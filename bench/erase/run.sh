#!/usr/bin/env bash
# Erase benchmark: kelvane-erase against G'MIC, OpenCV and scikit-image on the same photos.
# Run by hand, never from CI: installs the peers, builds the tool, then runs erase_bench.py
# with any arguments given here (see `bench/erase/run.sh --help`). Writes bench/erase/RESULTS.md,
# and the photos, results and contact sheets under bench/erase/out/. Instruction counts of two
# builds on those photos, which other work on the machine does not disturb: instructions.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
# The peers and what the script needs; only this benchmark uses them, never the application or CI.
scripts/install-deps.sh gmic python3-opencv python3-skimage python3-numpy python3-scipy python3-pil
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --target kelvane-erase
# Debian's interpreter: the peers' modules are installed for it.
exec /usr/bin/python3 bench/erase/erase_bench.py --tool "$BUILD_DIR/tools/erase/kelvane-erase" "$@"
