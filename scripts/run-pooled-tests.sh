#!/usr/bin/env bash
# Runs the test programs of the toolkit, the data layer and the scene's models in the optimised
# build. The test build runs under AddressSanitizer, where the small-block pools hand out plain
# heap blocks so that the sanitizer sees each one; here the pools themselves are in use.
set -euo pipefail
build=${1:-build}
jobs=${2:-$(nproc)}
cd "$(dirname "$0")/.."
bash scripts/configure.sh "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=()
programs=()
for entry in toolkit:toolkit probdata:probdata specprobe:specprobe_lib; do
  folder=${entry%%:*}
  library=${entry#*:}
  for src in "$folder"/tests/*Test.cpp; do
    targets+=("${library}_$(basename "$src" .cpp)")
    programs+=("$folder/${library}_$(basename "$src" .cpp)")
  done
done
# The scene's tests that build, edit, save and delete scene models without a GL context: the
# scene's vertices, effects and elements come from its own pool.
for name in KagPoolTest KagModelTest KagModelEditTest KagModelFileTest KagModelScaleTest \
            KagBodyTest KagBodyGeometryTest KagBodyMergeTest KagVertexTest; do
  targets+=("scene_$name")
  programs+=("scene/scene_$name")
done
# The end-to-end test runs the program itself.
cmake --build "$build" -j "$jobs" --target specprobe "${targets[@]}"
failed=0
for program in "${programs[@]}"; do
  target=$(basename "$program")
  if ! (cd "$build" && "./$program" --gtest_brief=1 >"$target.log" 2>&1); then
    echo "pooled $target: FAILED"
    tail -n 30 "$build/$target.log"
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "pooled tests: ${#programs[@]} programs passed"
exit $failed
