#!/usr/bin/env bash
# Measures like against like and prints one table:
#  - whole process against whole process, on the same content: `vyprint -pdf` and `vyrender`
#    against rsvg-convert (the reference pages and the delivery slips, the pages as plain SVG
#    files for rsvg-convert), and `vyprint -pn` against rsvg-convert + lp, both printing to a
#    queue of the private scheduler (scripts/cupsd-test.sh). A and B run in turn, RUNS pairs;
#    the figures are medians, the ratio the median of the pair-by-pair ratios
#    (engine/benchmarks/paired.py). Also 1,000 slip pages (peak memory as the document grows),
#    100 barcode pages (engine/benchmarks/barcode_pages.py: 8 linear codes and 2 QR codes each;
#    the SVG pages for rsvg-convert are our own PDF's pages as pdftocairo writes them) and 100
#    text pages (engine/benchmarks/text_page.py: time and PDF size);
#  - in process against in process: our QR code and Code 128 against libqrencode and libzint,
#    linked into one Google Benchmark binary (medians of REPS repetitions);
#  - a page at the work limit for each costly kind of work (engine/benchmarks/page_costs.py):
#    wall time, peak memory and PDF size of `vyprint -pdf`, a table of its own;
#  - the calibration of the work limits at both ends: for each ordinary document (slips,
#    slips with photos, barcode pages, text pages, the pages at the limit: cost_check.py
#    --benchmarks), each kind the cost check draws on every target and ATTRIBUTES of its
#    generated attribute rows (cost_check.py --rows --attributes), and each hostile one
#    (hostile_docs.py), the units charged and the CPU microseconds per unit, with the cheapest
#    and the dearest kind.
# Usage: scripts/bench.sh [build folder]   (default: build; RUNS=11 REPS=5 ATTRIBUTES=60 by
# default)
# Nothing here asserts a speed: it reports.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
RUNS=${RUNS:-11}
REPS=${REPS:-5}
vyprint=$BUILD_DIR/bin/vyprint
vyrender=$BUILD_DIR/tools/vyrender
peers=$BUILD_DIR/benchmarks/barcode_peers_benchmark
for f in "$vyprint" "$vyrender" "$peers"; do
  [ -x "$f" ] || { echo "bench.sh: $f is missing: build first (scripts/build.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
cups_dir=""
cleanup() {
  [ -n "$cups_dir" ] && scripts/cupsd-test.sh stop "$cups_dir" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# The content, in both forms.
python3 engine/benchmarks/make_slips.py "$work/slips100" 100
python3 engine/benchmarks/make_slips.py "$work/slips10" 10
python3 engine/benchmarks/make_slips.py "$work/slips1000" 1000
python3 engine/benchmarks/barcode_pages.py "$work/barcodes" 100
python3 engine/benchmarks/text_page.py "$work/text" 100 >/dev/null
{
  echo '<vyr paper-type="A4">'
  for n in 1 2 3 4; do
    printf '<page>'
    sed '1{/^<?xml/d}' "engine/benchmarks/data/page$n.svg"
    echo '</page>'
    # rsvg reads a data URL's picture only with its media type named.
    sed 's|data:;base64,|data:image/png;base64,|g' "engine/benchmarks/data/page$n.svg" \
      >"$work/reference-$n.svg"
  done
  echo '</vyr>'
} >"$work/reference.xml"
printf '<svg xmlns="http://www.w3.org/2000/svg" width="210mm" height="297mm"/>' >"$work/empty.svg"
slips100=$(for n in $(seq 1 100); do printf '%s ' "$work/slips100/slip-$n.svg"; done)
slips10=$(for n in $(seq 1 10); do printf '%s ' "$work/slips10/slip-$n.svg"; done)
slips1000=$(for n in $(seq 1 1000); do printf '%s ' "$work/slips1000/slip-$n.svg"; done)
texts=$(for n in $(seq 1 100); do printf '%s ' "$work/text/page.svg"; done)

# The viewer: its own home, no display, and a scheduler of its own.
eval "$(scripts/cupsd-test.sh start | sed 's/^/export /')"
cups_dir=$VY_CUPSD_DIR
export HOME=$work/home XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" && mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
queues=$CUPS_SERVER

pair() { python3 engine/benchmarks/paired.py "$RUNS" "$@"; }
rows=()
row() {  # work, ours, peer, result line of paired.py
  local a b ratio
  read -r a b ratio _ _ <<<"$4"
  rows+=("$(printf '| %s | %s %s ms | %s %s ms | %s |' "$1" "$2" "$a" "$3" "$b" "$ratio")")
}
ratio_row() {  # what, ours, rsvg-convert's, unit
  rows+=("$(printf '| %s | %s %s | rsvg-convert %s %s | %s |' "$1" "$2" "$4" "$3" "$4" \
    "$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", a / b }')")")
}

# Without a printer "-pdf" writes the file itself; with one it prints to the file.
export CUPS_SERVER=$VY_CUPS_EMPTY_SERVER
r=$(pair --a "$vyprint $work/reference.xml -pdf $work/a.pdf" \
         --b "rsvg-convert -f pdf -o $work/b.pdf $(printf '%s ' "$work"/reference-{1,2,3,4}.svg)")
row "4 reference pages to PDF" '`vyprint -pdf`' "rsvg-convert" "$r"
r=$(pair --a "$vyrender $work/reference.xml --pdf $work/a.pdf" \
         --b "rsvg-convert -f pdf -o $work/b.pdf $(printf '%s ' "$work"/reference-{1,2,3,4}.svg)")
row "4 reference pages to PDF" '`vyrender --pdf`' "rsvg-convert" "$r"
slips=$(pair --a "$vyprint $work/slips100/slips.xml -pdf $work/a.pdf" \
             --b "rsvg-convert -f pdf -o $work/b.pdf $slips100")
row "100 delivery-slip pages (240 shapes, 3 pictures each)" '`vyprint -pdf`' "rsvg-convert" "$slips"
read -r _ _ _ peak_a peak_b <<<"$slips"
ratio_row "peak memory, same 100 pages" "$peak_a" "$peak_b" MiB
r=$(pair --a "$vyrender $work/slips100/slips.xml --pdf $work/a.pdf" \
         --b "rsvg-convert -f pdf -o $work/b.pdf $slips100")
row "100 delivery-slip pages" '`vyrender --pdf`' "rsvg-convert" "$r"
slips=$(pair --a "$vyprint $work/slips1000/slips.xml -pdf $work/a.pdf" \
             --b "rsvg-convert -f pdf -o $work/b.pdf $slips1000")
row "1,000 delivery-slip pages" '`vyprint -pdf`' "rsvg-convert" "$slips"
read -r _ _ _ peak_a peak_b <<<"$slips"
ratio_row "peak memory, same 1,000 pages" "$peak_a" "$peak_b" MiB
# The barcode pages as plain SVG: the pages of our own PDF of them, without the clips that
# only repeat each symbol's rectangle.
"$vyprint" "$work/barcodes/doc.xml" -pdf "$work/barcodes/doc.pdf" >/dev/null
barcodes=""
for n in $(seq 1 100); do
  pdftocairo -svg -f "$n" -l "$n" "$work/barcodes/doc.pdf" "$work/barcodes/page-$n.svg"
  sed -i 's/ clip-path="url(#clip[0-9]*)"//g' "$work/barcodes/page-$n.svg"
  barcodes+="$work/barcodes/page-$n.svg "
done
r=$(pair --a "$vyprint $work/barcodes/doc.xml -pdf $work/a.pdf" \
         --b "rsvg-convert -f pdf -o $work/b.pdf $barcodes")
row "100 barcode pages (8 linear, 2 QR each)" '`vyprint -pdf`' "rsvg-convert" "$r"
r=$(pair --a "$vyprint $work/text/doc.xml -pdf $work/text-a.pdf" \
         --b "rsvg-convert -f pdf -o $work/text-b.pdf $texts")
row "100 text pages (2,000 Japanese and Latin characters each)" '`vyprint -pdf`' "rsvg-convert" \
  "$r"
size_a=$(stat -c %s "$work/text-a.pdf") size_b=$(stat -c %s "$work/text-b.pdf")
ratio_row "PDF size, same 100 text pages" "$size_a" "$size_b" bytes
r=$(pair --a "$vyprint $work/empty.svg -pdf $work/a.pdf" \
         --b "rsvg-convert -f pdf -o $work/b.pdf $work/empty.svg")
row "empty page" '`vyprint -pdf`' "rsvg-convert" "$r"

export CUPS_SERVER=$queues
r=$(pair --a "$vyprint $work/slips10/slips.xml -pn vy-a4" \
         --b "rsvg-convert -f pdf -o $work/b.pdf $slips10" --b "lp -d vy-a4 $work/b.pdf")
row "10 slip pages to a queue, job recorded" '`vyprint -pn vy-a4`' "rsvg-convert + \`lp\`" "$r"

# In process: medians of the repetitions, in microseconds.
"$peers" --benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null >"$work/peers.csv"
median() { awk -F, -v n="\"$1_median\"" '$1 == n { printf "%.2f", $3 }' "$work/peers.csv"; }
qr=() lib=() ratios=()
for len in 17 271 2953; do
  qr+=("$(median "BM_QrOurs/$len")")
  lib+=("$(median "BM_QrLibqrencode/$len")")
  ratios+=("$(awk -v a="${qr[-1]}" -v b="${lib[-1]}" 'BEGIN { printf "%.2f", a / b }')")
done
rows+=("| QR version 1 / 10 / 40, in process | ${qr[0]} / ${qr[1]} / ${qr[2]} µs |\
 libqrencode ${lib[0]} / ${lib[1]} / ${lib[2]} µs | ${ratios[0]} / ${ratios[1]} / ${ratios[2]} |")
ours=$(median BM_Code128Ours)
zint=$(median BM_Code128Libzint)
rows+=("| Code 128, 30 characters, in process | $ours µs | zint $zint µs |\
 $(awk -v a="$ours" -v b="$zint" 'BEGIN { printf "%.2f", a / b }') |")

echo
echo "Whole processes: medians of $RUNS paired runs; in process: medians of $REPS repetitions."
echo "| work | ours | peer | ratio |"
echo "|---|---|---|---|"
printf '%s\n' "${rows[@]}"

echo
python3 engine/benchmarks/page_costs.py --vyprint "$vyprint"

echo
echo "Units charged and CPU microseconds per unit, the ordinary documents:"
python3 engine/benchmarks/cost_check.py --vyprint "$vyprint" --benchmarks
echo
echo "The same, the kinds the cost check draws on every target (dashes, QR codes, a long word, a"
echo "page-sized tile, clips, whole-page steps) and its generated attribute rows, at both ends:"
python3 engine/benchmarks/cost_check.py --vyprint "$vyprint" --rows --attributes "${ATTRIBUTES:-60}"
echo
echo "The same, the hostile documents:"
python3 engine/benchmarks/hostile_docs.py --vyprint "$vyprint"
