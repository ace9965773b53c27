#!/usr/bin/env bash
# Runs the whole CTest suite. The tests carry their own sanitizer options (CMake test
# properties) and every GUI test program starts its own private Xvfb, so this is exactly
# what a bare `ctest --test-dir build-test` runs.
set -euo pipefail
build=${1:-build-test}
jobs=${2:-$(nproc)}
cd "$(dirname "$0")/.."
ctest --test-dir "$build" --output-on-failure -j "$jobs"
