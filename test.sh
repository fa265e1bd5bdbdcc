#!/usr/bin/env bash
# Installs what the project needs, builds everything and runs every test.
# The exit code is the tests' verdict.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_TEST_HOOKS=ON \
  -DKELVANE_BUILD_TESTS=ON -DKELVANE_BUILD_BENCH=ON
cmake --build "$BUILD_DIR"
cd "$BUILD_DIR"
# A private session bus, so D-Bus tests never touch the user's.
exec dbus-run-session -- ctest --no-tests=error --output-on-failure -j"$(nproc)"
