#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) in the sanitizer build (CMake preset "asan": clang, address
# and undefined-behaviour sanitizers, build-asan/), and runs each one on its seed corpus.
#
#   scripts/fuzz.sh          each target for 2000 inputs: what the test command runs
#   scripts/fuzz.sh 600      each target for 600 seconds, by hand; new inputs that reach new
#                            code are kept in build-asan/corpus/<target>/
# A crash leaves its input in build-asan/ (crash-*, timeout-*, oom-*) and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${FUZZ_BUILD_DIR:-build-asan}
seconds=${1:-}

VY_PRESET=asan VY_TARGETS=fuzz_all BUILD_DIR="$BUILD" bash scripts/build.sh

# Seeds: the tests' own fixtures and the reproducers of past faults.
declare -A seeds=(
  [document]="engine/tests/data engine/benchmarks/data"
  [parsers]="fuzz/corpus/parsers"
  [barcode]="fuzz/corpus/barcode"
  [text]="fuzz/corpus/text"
  [frames]="fuzz/corpus/frames"
  [order]="fuzz/corpus/order"
  [action]="fuzz/corpus/action"
  [zip]="fuzz/corpus/zip"
)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
failed=0
for target in document parsers barcode text frames order action zip; do
  work="$BUILD/corpus/$target"
  mkdir -p "$work"
  if [ -n "$seconds" ]; then limit=(-max_total_time="$seconds"); else limit=(-runs=2000); fi
  echo "fuzz_$target: ${limit[*]}"
  dirs=()
  for d in ${seeds[$target]}; do dirs+=("$PWD/$d"); done
  if ! (cd "$BUILD" && "./fuzz/fuzz_$target" "${limit[@]}" -timeout=20 -rss_limit_mb=2560 \
        -max_len=65536 -print_final_stats=1 "corpus/$target" "${dirs[@]}" \
        > "fuzz_$target.log" 2>&1); then
    echo "fuzz_$target failed; see $BUILD/fuzz_$target.log" >&2
    tail -n 30 "$BUILD/fuzz_$target.log" >&2
    failed=1
  fi
done
exit $failed
