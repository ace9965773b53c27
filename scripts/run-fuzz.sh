#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each one on a copy of its seed corpus,
# FUZZ_JOBS harnesses at a time. Any crash, leak or sanitizer report fails the run. The runs
# use a fixed seed and a fixed number of inputs (FUZZ_RUNS), so the same tree always fuzzes
# the same inputs; FUZZ_SECONDS only bounds a run that has become slow, and a harness that
# reaches it before its inputs are done fails the stage, since it did not fuzz what it should.
set -euo pipefail
build=${1:-build-fuzz}
runs=${FUZZ_RUNS:-20000}
# The slowest harness (the scale manager's, about 60 inputs a second on a loaded machine) needs
# some six minutes for its inputs, so the bound leaves room for that and stops only a run that
# has really become slow.
seconds=${FUZZ_SECONDS:-900}
cd "$(dirname "$0")/.."
jobs=${FUZZ_JOBS:-$(nproc)}
[ "$jobs" -ge 1 ] 2>/dev/null || jobs=1
CC=clang CXX=clang++ bash scripts/configure.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANDRA_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzzers -j "$jobs"
[ -d "$build/fuzzers" ] || { echo "no fuzz harnesses"; exit 0; }

# Undefined behaviour ends the run like a crash does, so that the input is kept and reported.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:abort_on_error=1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs one harness and writes its verdict to $work/NAME.result: "ok", or why it failed.
run_harness() {
  local harness=$1 name
  name=$(basename "$harness")
  local corpus_src
  corpus_src=$(find . -path ./build\* -prune -o -type d -path "*/fuzz/corpus/$name" -print | head -n 1)
  mkdir -p "$work/$name"
  [ -n "$corpus_src" ] && cp -r "$corpus_src"/. "$work/$name"/
  if ! "$harness" -seed=1 -runs="$runs" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 \
      -max_len=65536 -artifact_prefix="$work/$name-" "$work/$name" >"$work/$name.log" 2>&1; then
    echo "failed" >"$work/$name.result"
    return
  fi
  # libFuzzer ends with "Done N runs in S second(s)"; fewer than the fixed number of inputs
  # means its time limit ended it.
  local done_runs
  done_runs=$(sed -n 's/^Done \([0-9][0-9]*\) runs in .*/\1/p' "$work/$name.log" | tail -n 1)
  if [ -z "$done_runs" ]; then
    echo "did not report how many inputs it ran" >"$work/$name.result"
  elif [ "$done_runs" -lt "$runs" ]; then
    echo "stopped after $done_runs of $runs inputs: its time limit of $seconds s was reached" \
         "(run fewer harnesses at a time with FUZZ_JOBS, or raise FUZZ_SECONDS)" >"$work/$name.result"
  else
    echo "ok" >"$work/$name.result"
  fi
}

names=()
for harness in "$build"/fuzzers/*Fuzz; do
  [ -x "$harness" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  run_harness "$harness" &
  names+=("$(basename "$harness")")
done
wait
failed=0
for name in "${names[@]}"; do
  result=$(cat "$work/$name.result" 2>/dev/null || echo "failed")
  if [ "$result" = "ok" ]; then
    echo "fuzz $name: ok"
  else
    echo "fuzz $name: FAILED: $result"
    tail -n 40 "$work/$name.log"
    failed=1
  fi
done
exit $failed
