#!/usr/bin/env bash
# Runs the main job on the sample problem in examples/.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
if [ -x "$build/specprobe/specprobe" ] && [ -f examples/sample/sample.psp ]; then
  exec "$build/specprobe/specprobe" info examples/sample/sample.psp
fi
echo "Nothing to run yet: the programs are not built in this version."
