#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test. Exits non-zero on any failure.
# Pass CTest arguments to run a part, e.g. scripts/test.sh -L unit
# The integration tests print to a private CUPS scheduler (scripts/cupsd-test.sh) that runs
# only while the tests do.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}

if ! cupsd_env=$(bash scripts/cupsd-test.sh start); then
  echo "The private CUPS scheduler did not start." >&2
  exit 1
fi
while IFS='=' read -r key value; do
  case "$key" in
    VY_CUPSD_DIR|CUPS_SERVER|VY_CUPS_EMPTY_SERVER|VY_CUPS_DRIVERS_SERVER|VY_CUPS_RECORD_DIR) export "$key=$value" ;;
  esac
done <<< "$cupsd_env"
trap 'bash scripts/cupsd-test.sh stop "$VY_CUPSD_DIR"' EXIT

(cd "$BUILD_DIR" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@")
# The fuzz targets, each for a short fixed number of inputs (clang, sanitizers).
if [ $# -eq 0 ]; then
  bash scripts/fuzz.sh
fi
