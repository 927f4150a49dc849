#!/usr/bin/env bash
# Whole process against whole process on a text-heavy A4 page (about 2,000 characters of
# Japanese and Latin): `vyprint <document> -pdf` against rsvg-convert on the same content as
# plain SVG, for one page and for the page 100 times in one PDF. The viewer runs offscreen
# against a private CUPS scheduler without queues.
# Usage: engine/benchmarks/compare_text_rsvg.sh [build folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-build}
RUNS=${RUNS:-10}
VYPRINT=$(pwd)/$BUILD_DIR/bin/vyprint

work=$(mktemp -d)
cupsd_env=$(bash scripts/cupsd-test.sh start)
cupsd_dir=$(sed -n 's/^VY_CUPSD_DIR=//p' <<<"$cupsd_env")
trap 'bash scripts/cupsd-test.sh stop "$cupsd_dir"; rm -rf "$work"' EXIT
export CUPS_SERVER=$(sed -n 's/^VY_CUPS_EMPTY_SERVER=//p' <<<"$cupsd_env")
export HOME=$work/home QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"

python3 engine/benchmarks/text_page.py "$work/one" 1 >/dev/null
python3 engine/benchmarks/text_page.py "$work/hundred" 100 >/dev/null
printf '<vyr paper-type="A4" title="Empty"><page><svg width="210mm" height="297mm"/></page></vyr>' \
  >"$work/empty.xml"

now() { date +%s%N; }
time_runs() {  # command... -> milliseconds per run (wall)
  local start end
  "$@" >/dev/null 2>&1  # warm-up
  start=$(now)
  for ((i = 0; i < RUNS; i++)); do "$@" >/dev/null 2>&1; done
  end=$(now)
  echo $(((end - start) / RUNS / 1000000))
}
pages=()
for ((i = 0; i < 100; i++)); do pages+=("$work/one/page.svg"); done

printf 'wall ms per run, %d runs each (rsvg-convert %s)\n' "$RUNS" \
  "$(rsvg-convert --version | awk '{print $3}')"
printf '%-24s %8s %8s\n' "" vyprint rsvg
printf '%-24s %8s %8s\n' "empty page" "$(time_runs "$VYPRINT" "$work/empty.xml" -pdf "$work/e.pdf")" \
  "-"
printf '%-24s %8s %8s\n' "text page" \
  "$(time_runs "$VYPRINT" "$work/one/doc.xml" -pdf "$work/a.pdf")" \
  "$(time_runs rsvg-convert -f pdf -o "$work/b.pdf" "$work/one/page.svg")"
printf '%-24s %8s %8s\n' "text page x 100" \
  "$(time_runs "$VYPRINT" "$work/hundred/doc.xml" -pdf "$work/c.pdf")" \
  "$(time_runs rsvg-convert -f pdf -o "$work/d.pdf" "${pages[@]}")"
printf 'PDF sizes: vyprint %s / %s bytes, rsvg %s / %s bytes (1 / 100 pages)\n' \
  "$(stat -c %s "$work/a.pdf")" "$(stat -c %s "$work/c.pdf")" \
  "$(stat -c %s "$work/b.pdf")" "$(stat -c %s "$work/d.pdf")"
