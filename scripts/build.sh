#!/usr/bin/env bash
# Configures and builds everything into build/ (programs in build/bin/) with the CMake preset
# "release" (warnings are errors). VY_PRESET=asan builds the sanitizer build instead (clang; unit
# tests and fuzz targets, into build-asan/ unless BUILD_DIR says otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
# The compiler cache keys on paths relative to the checkout, so a fresh clone reuses it.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
VY_PRESET=${VY_PRESET:-release}
if [ "$VY_PRESET" = release ]; then
  BUILD_DIR=${BUILD_DIR:-build}
else
  BUILD_DIR=${BUILD_DIR:-build-$VY_PRESET}
fi
# A sanitizer build configured with gcc (as it was before it moved to clang) starts afresh:
# CMake would drop its cache only after failing once.
if [ "$VY_PRESET" = asan ] && [ -f "$BUILD_DIR/CMakeCache.txt" ] &&
  ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$BUILD_DIR/CMakeCache.txt"; then
  rm -f "$BUILD_DIR/CMakeCache.txt"
fi
cmake --preset "$VY_PRESET" -B "$BUILD_DIR" > /dev/null
# VY_TARGETS names what to build (all when unset).
read -r -a targets <<< "${VY_TARGETS:-all}"
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target "${targets[@]}"
