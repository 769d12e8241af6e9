#!/usr/bin/env bash
# Installs what is missing, builds Framewick with warnings as errors and runs the whole test
# suite. Arguments go to ctest (./test.sh -R ListFile runs the list-file tests only).
#   ./test.sh --sanitize [ARGS...]   the same in build-sanitize/, with AddressSanitizer and
#                                    UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")"
./tools/ensure-packages.sh test

build=build
options=(-DFW_WERROR=ON -DFW_BUILD_TESTS=ON -DFW_BUILD_BENCH=ON)
if [[ ${1:-} == --sanitize ]]; then
  shift
  build=build-sanitize
  options+=(-DFW_SANITIZE=ON)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
fi
# A compiler cache, where one is installed, makes rebuilds in other clones of the tree cheap.
if command -v ccache >/dev/null; then
  options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi
cmake -S . -B "$build" "${options[@]}"
cmake --build "$build" -j "$(nproc)"

# Most widget tests draw offscreen; the few that need a real X server get one here.
xvfb_pid=
pulse_pid=
pulse_dir=
# Nothing here may change the suite's exit status.
cleanup() {
  [[ -n $xvfb_pid ]] && { kill "$xvfb_pid" 2>/dev/null || true; }
  if [[ -n $pulse_pid ]]; then
    # The server writes into its folder as it stops: gone first, then the folder.
    kill "$pulse_pid" 2>/dev/null || true
    wait "$pulse_pid" 2>/dev/null || true
  fi
  [[ -n $pulse_dir ]] && { rm -rf "$pulse_dir" || true; }
  true
}
trap cleanup EXIT
if [[ -z ${DISPLAY:-} ]]; then
  for n in $(seq 99 140); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      [[ -e /tmp/.X11-unix/X$n ]] && break
      sleep 0.1
    done
    export DISPLAY=":$n"
    break
  done
fi

# The player's sound goes to a sound server, as on a desktop: where none answers, a PulseAudio
# server of our own with a null sink, in a runtime folder of its own.
if command -v pulseaudio >/dev/null && ! pactl info >/dev/null 2>&1; then
  pulse_dir=$(mktemp -d)
  export XDG_RUNTIME_DIR=$pulse_dir
  pulseaudio --daemonize=no -n --exit-idle-time=-1 --load=module-null-sink \
    --load=module-native-protocol-unix >/dev/null 2>&1 &
  pulse_pid=$!
  for _ in $(seq 50); do
    [[ -e $XDG_RUNTIME_DIR/pulse/native ]] && break
    sleep 0.1
  done
fi

cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
