#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for a bounded time:
#   bench/fuzz.sh [SECONDS] [TARGET...]     (default 60 seconds; targets listfile mcicommand
#                                            paths grabber)
# New inputs go to build-fuzz/corpus/TARGET; a crash leaves its input in build-fuzz/ (keep it in
# tests/fuzz/corpus/TARGET once fixed, so the suite replays it).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(listfile mcicommand paths grabber)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DFW_FUZZ=ON -DFW_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target $(printf 'fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS=detect_leaks=1
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  seeds=(tests/fuzz/corpus/$target)
  [[ $target == grabber ]] && seeds=(build/tests/media tests/fuzz/corpus/grabber)
  existing=()
  for seed in "${seeds[@]}"; do [[ -d $seed ]] && existing+=("$seed"); done
  echo "== $target for ${seconds}s"
  (cd build-fuzz && ./fuzz/fuzz_"$target" -max_total_time="$seconds" -timeout=30 \
     -rss_limit_mb=4096 -max_len=262144 "../$corpus" "${existing[@]/#/../}")
done
