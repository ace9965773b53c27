#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each one briefly on a copy
# of its seed corpus. Any crash, leak or sanitizer report fails the run. The runs
# use a fixed seed and a fixed number of inputs, so the same tree always fuzzes
# the same inputs; FUZZ_SECONDS only bounds a run that has become slow.
set -euo pipefail
build=${1:-build-fuzz}
runs=${FUZZ_RUNS:-20000}
seconds=${FUZZ_SECONDS:-120}
cd "$(dirname "$0")/.."
jobs=${FUZZ_JOBS:-$(nproc)}
CC=clang CXX=clang++ bash scripts/configure.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANDRA_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzzers -j "$jobs"
[ -d "$build/fuzzers" ] || { echo "no fuzz harnesses"; exit 0; }

# Undefined behaviour ends the run like a crash does, so that the input is kept and reported.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:abort_on_error=1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=()
names=()
for harness in "$build"/fuzzers/*Fuzz; do
  [ -x "$harness" ] || continue
  name=$(basename "$harness")
  corpus_src=$(find . -path ./build\* -prune -o -type d -path "*/fuzz/corpus/$name" -print | head -n 1)
  mkdir -p "$work/$name"
  [ -n "$corpus_src" ] && cp -r "$corpus_src"/. "$work/$name"/
  "$harness" -seed=1 -runs="$runs" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -max_len=65536 \
    -artifact_prefix="$work/$name-" "$work/$name" >"$work/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${names[$i]}: ok"
  else
    echo "fuzz ${names[$i]}: FAILED"
    tail -n 40 "$work/${names[$i]}.log"
    failed=1
  fi
done
exit $failed
