#!/usr/bin/env bash
# Runs the main job: specprobe's info operation on the sample problem in examples/.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
exec "$build/specprobe/specprobe" info examples/sample/sample.psp
