#!/usr/bin/env bash
# Installs the dependencies, checks the layout of the C++ files against .clang-format, builds,
# and runs every test; then runs the unit tests a second time under the address and undefined
# behaviour sanitizers (CMake preset "asan", in build-asan/). Exits non-zero on any failure.
# Pass CTest arguments to run a part, e.g. scripts/test.sh -L unit (the sanitizer run takes the
# same arguments, limited to the unit tests).
# The integration tests print to a private CUPS scheduler (scripts/cupsd-test.sh) that runs
# only while the tests do. No test may skip here: a missing tool or scheduler is a failure
# (VY_REQUIRE_ALL_TOOLS=1).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# Layout first, as it takes seconds: a file that clang-format would change is a failure (the
# tests still run). Fix with clang-format -i on the files named.
status=0
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror; then
  echo "Some C++ files are not laid out as .clang-format says." >&2
  status=1
fi

bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
ASAN_BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
# The sanitizer build (clang) builds only what it runs: the unit tests and the fuzz targets.
VY_PRESET=asan VY_TARGETS="unit_tests fuzz_all" BUILD_DIR="$ASAN_BUILD_DIR" bash scripts/build.sh
export VY_REQUIRE_ALL_TOOLS=1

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

(cd "$BUILD_DIR" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@") || status=1

echo "Unit tests under the address and undefined behaviour sanitizers:"
ctest --preset asan --test-dir "$ASAN_BUILD_DIR" --parallel "$(nproc)" "$@" || status=1

# The fuzz targets, each for a short fixed number of inputs (built above in the sanitizer build).
if [ $# -eq 0 ]; then
  FUZZ_BUILD_DIR="$ASAN_BUILD_DIR" bash scripts/fuzz.sh || status=1
fi
exit $status
