#!/usr/bin/env bash
# Prints the instructions that one dbm_close takes at a dimension (default
# 20), counted by callgrind over many closures of the benchmark's zones, and
# the instructions per min-plus cell update (dim^3 per closure). Unlike
# timings the figure does not depend on the machine's load, so it tracks
# regressions of the closure loop.
#
#   bench/closure_instructions.sh [BUILD_DIR] [DIM]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
dim=${2:-20}
closures=2000
exe=$build/bench/closure_count
[ -x "$exe" ] || cmake --build "$build" --target closure_count >&2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
valgrind --tool=callgrind --toggle-collect=dbm_close --callgrind-out-file="$out" \
  "$exe" "$dim" "$closures" >/dev/null 2>&1
total=$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1; exit}')
awk -v t="$total" -v n="$closures" -v d="$dim" 'BEGIN {
  printf "dbm_close at dim %d: %.0f instructions per closure, %.2f per cell update\n", d, t / n, t / n / (d * d * d)
}'
