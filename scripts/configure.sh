#!/usr/bin/env bash
# Configures a build directory: with the generator it was configured with before (read from
# its cache), or on a first configure with Ninja when it is installed, else Unix Makefiles.
# Called after the install step, so that the first build on a fresh machine already uses the
# generator every later build finds. Usage: configure.sh BUILD_DIR [cmake options...]
set -euo pipefail
build=$1
shift
cd "$(dirname "$0")/.."
generator=""
if [ -f "$build/CMakeCache.txt" ]; then
  generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build/CMakeCache.txt")
fi
if [ -z "$generator" ]; then
  if command -v ninja >/dev/null 2>&1; then
    generator=Ninja
  else
    generator="Unix Makefiles"
  fi
fi
# ccache, when installed, makes rebuilds after a branch switch or a fresh clone on the same
# machine cheap; the first build costs the same either way.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
exec cmake -S . -B "$build" -G "$generator" "${launcher[@]}" "$@"
