#!/usr/bin/env bash
# Renders the reference pages to PDF with our engine (Google Benchmark, in process) and with
# rsvg-convert (one process writing all four pages into one PDF), in the same run.
# Usage: engine/benchmarks/compare_rsvg.sh [build folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-build}
RUNS=${RUNS:-20}

"$BUILD_DIR/benchmarks/engine_render_benchmark" --benchmark_filter=BM_RenderReference

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# rsvg reads the pictures only with their media type named.
for n in 1 2 3 4; do
  sed 's|data:;base64,|data:image/png;base64,|g' "engine/benchmarks/data/page$n.svg" >"$work/page$n.svg"
done

now() { date +%s%N; }
time_rsvg() {  # files... -> milliseconds per run
  local start end
  start=$(now)
  for ((i = 0; i < RUNS; i++)); do rsvg-convert -f pdf -o "$work/out.pdf" "$@"; done
  end=$(now)
  echo $(((end - start) / RUNS / 1000000))
}
printf '<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>' >"$work/empty.svg"

printf '\nrsvg-convert %s to one PDF, %d runs each (one process per run)\n' \
  "$(rsvg-convert --version | awk '{print $3}')" "$RUNS"
printf '%-28s %6s ms\n' "reference, 4 pages" "$(time_rsvg "$work"/page{1,2,3,4}.svg)"
printf '%-28s %6s ms   (process start-up and output alone)\n' "empty page" "$(time_rsvg "$work/empty.svg")"
