#!/usr/bin/env bash
# Installs what is missing, builds Framewick into build/ and starts it with the given files.
set -euo pipefail
cd "$(dirname "$0")"
./tools/ensure-packages.sh
cmake -S . -B build
cmake --build build -j "$(nproc)"
if [[ ! -x build/framewick ]]; then
  echo "Framewick's libraries are built, but the program build/framewick is not there yet."
  exit 0
fi
exec build/framewick "$@"
