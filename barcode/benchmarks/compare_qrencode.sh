#!/usr/bin/env bash
# Times our QR encoder (Google Benchmark, in process) and qrencode (one process per symbol) on
# the same texts: the largest byte-mode texts of versions 1, 10 and 40 at level L.
# Usage: barcode/benchmarks/compare_qrencode.sh [build folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-build}
RUNS=${RUNS:-200}

"$BUILD_DIR/benchmarks/barcode_qr_benchmark" --benchmark_filter=BM_GenerateModuleMatrix

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The same texts as the benchmark: letter i is 'a' + (7 i mod 26).
text() { awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "%c", 97 + (i * 7) % 26 }'; }

now() { date +%s%N; }
time_qrencode() {  # file, runs -> microseconds per symbol
  local start end
  start=$(now)
  for ((i = 0; i < $2; i++)); do qrencode -l L -8 -r "$1" -t ASCII -o /dev/null; done
  end=$(now)
  echo $(((end - start) / $2 / 1000))
}

printf '\nqrencode %s, %d runs each (one process per symbol)\n' "$(qrencode -V 2>&1 | head -1 | awk '{print $3}')" "$RUNS"
printf '%-12s %10s\n' "text" "us/symbol"
printf 'a' >"$work/one"
printf '%-12s %10s   (process start-up and output alone)\n' "1 byte" "$(time_qrencode "$work/one" "$RUNS")"
for symbol in "17 1" "271 10" "2953 40"; do
  set -- $symbol
  text "$1" >"$work/t$1"
  printf '%-12s %10s\n' "$1 B, v$2" "$(time_qrencode "$work/t$1" "$RUNS")"
done
