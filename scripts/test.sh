#!/usr/bin/env bash
# Builds everything and runs every test. Installs what it needs first (the run and the test
# set); starts the servers the tests need itself (each suite runs its own private Firebird on
# loopback), so nothing has to be running beforehand and no display is needed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh" test
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRINGHUB_BUILD_TESTS=ON -DRINGHUB_BUILD_BENCH=ON
cmake --build "$build" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 900
