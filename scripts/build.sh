#!/usr/bin/env bash
# Configures and builds everything into build/ (programs in build/bin/) with the CMake preset
# "release" (warnings are errors). PRESET=asan builds the sanitizer build instead (tests only,
# into build-asan/ unless BUILD_DIR says otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
PRESET=${PRESET:-release}
if [ "$PRESET" = release ]; then
  BUILD_DIR=${BUILD_DIR:-build}
else
  BUILD_DIR=${BUILD_DIR:-build-$PRESET}
fi
cmake --preset "$PRESET" -B "$BUILD_DIR" > /dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
