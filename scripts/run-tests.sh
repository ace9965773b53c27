#!/usr/bin/env bash
# Runs the whole CTest suite. GUI tests need a display: one private Xvfb is
# started on a free display number for the run and stopped at its end.
set -euo pipefail
build=${1:-build-test}
jobs=${2:-$(nproc)}
cd "$(dirname "$0")/.."

xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

if command -v Xvfb >/dev/null 2>&1; then
  fifo_dir=$(mktemp -d)
  mkfifo "$fifo_dir/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo_dir/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r display_number <"$fifo_dir/display"
  rm -rf "$fifo_dir"
  export DISPLAY=":$display_number"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
# Mesa's own leaks are suppressed by library; the leak check stays on for everything else.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$jobs"
