#!/usr/bin/env bash
# Installs the dependencies, builds, and shows the programs' usage.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
for program in vy-service vyprint vyn; do
  "$BUILD_DIR/bin/$program" --help || true
done
