#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test. Exits non-zero on any failure.
# Pass CTest arguments to run a part, e.g. scripts/test.sh -L unit
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
cd "$BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
