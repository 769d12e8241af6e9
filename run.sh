#!/usr/bin/env bash
# Installs what building and running need, builds the two programs into build/ (no tests, no
# benchmarks) and starts build/framewick with the given files.
set -euo pipefail
cd "$(dirname "$0")"
./tools/ensure-packages.sh run
cmake -S . -B build -DFW_BUILD_TESTS=OFF -DFW_BUILD_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target framewick framewick-export
exec build/framewick "$@"
