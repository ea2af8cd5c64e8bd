#!/bin/sh
# Runs the benchmarks of bench/README.md against a build made with
# -DVT_BENCH=ON and prints them as one table:  sh bench/run.sh BUILD_DIR
#
# Each program is timed against its peers by its own piece (vfind.sh,
# vdups.sh, vdirrun.sh, vdelbut.sh, vrep.sh, vglobal.sh); this script builds
# the shared trees once, calls the pieces in turn and prints their rows.
#
# Environment: BENCH_DIR (default /tmp/vt-bench) holds the trees and
# results.txt; BENCH_RUNS (default 5) timed rounds after one warm-up;
# BENCH_LARGE=1 adds the tree of 1,000,000 files; BENCH_LATENCY=1 (root) the
# drives with latency (vfind_latency.sh).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
bench_start "${1:-}" run
if [ ! -x "$tools/make_tree" ]; then
  echo "run.sh: $tools/make_tree missing; configure with -DVT_BENCH=ON and build" >&2
  exit 1
fi
results=$bench_dir/results.txt
BENCH_ROWS=$bench_dir/rows.txt
BENCH_NOTES=$bench_dir/notes.txt
BENCH_LOG=$bench_dir/run.log
export BENCH_DIR="$bench_dir" BENCH_RUNS="$runs" BENCH_ROWS BENCH_NOTES BENCH_LOG
: > "$BENCH_ROWS"
: > "$BENCH_NOTES"
: > "$BENCH_LOG"

# Sizes: name, files, directories.
sizes="200k:200000:10000"
if [ "${BENCH_LARGE:-0}" = 1 ]; then
  free_inodes=$(df -Pi "$bench_dir" | awk 'NR == 2 { print $4 }')
  if [ "${free_inodes:-0}" -gt 1100000 ] 2>/dev/null; then
    sizes="$sizes 1m:1000000:30000"
  else
    echo "run.sh: too few free inodes in $bench_dir for the 1,000,000-file tree; skipped" >&2
  fi
fi

# The trees, each built once (make_tree keeps a finished one for the next
# run): the walked trees, and one directory of 100,000 names of every kind.
for size in $sizes; do
  name=${size%%:*}
  rest=${size#*:}
  echo "run.sh: tree $name ..." >&2
  "$tools/make_tree" --root "$bench_dir/tree-$name" --files "${rest%%:*}" --dirs "${rest#*:}" >> "$BENCH_LOG"
done
echo "run.sh: directory of 100,000 names ..." >&2
"$tools/make_tree" --root "$bench_dir/tree-flat100k" --files 100000 --dirs 0 >> "$BENCH_LOG"

steps=$(($(echo $sizes | wc -w) * 2 + 7))
[ "${BENCH_LATENCY:-0}" = 1 ] && steps=$((steps + 1))
step=0
# piece SCRIPT ARGUMENTS...: one piece, with its step in the progress line.
piece() {
  script=$1
  shift
  step=$((step + 1))
  BENCH_PROGRESS="[$step/$steps] " sh "$here/$script" "$build" "$@" ||
    bench_note "($script failed with $?; see $BENCH_LOG)"
}
for size in $sizes; do
  name=${size%%:*}
  rest=${size#*:}
  piece vfind.sh "$bench_dir/tree-$name" "$name"
  piece vdups.sh "$bench_dir/tree-$name" "$name" "${rest%%:*}"
done
# The first tree with a cold page cache (root only: it drops the cache before
# each run of each side).
piece vfind_cold.sh "$bench_dir/tree-200k" 200k
# A real tree as the machine has it: the walk of /usr, and a search with many
# matches in its small directories.
piece vfind.sh /usr /usr
piece vfind.sh /usr /usr '*.H'
# Drives with latency (root, BENCH_LATENCY=1): through slowfs's FUSE mode.
[ "${BENCH_LATENCY:-0}" = 1 ] && piece vfind_latency.sh
piece vdirrun.sh "$bench_dir/tree-flat100k" "flat 100k"
piece vdelbut.sh
if [ -f "$here/vrep.sh" ]; then
  piece vrep.sh
else
  step=$((step + 1))
  bench_note "(bench/vrep.sh missing: VREP not timed)"
fi
piece vglobal.sh

{
  echo "Vantorelware benchmarks, $(date '+%Y-%m-%d %H:%M'), $(uname -sr), $(nproc) CPUs"
  echo "Warm cache but for the cold-cache rows (the page cache dropped before each run of each side, as root);"
  echo "1 warm-up round then $runs interleaved rounds; median wall time per command, shell start-up"
  echo "taken off; ratio = program / peer; KB = peak resident size (the largest process of a pipeline)."
  echo "Absolute times drift by up to 50% between runs: only the ratios of one run count."
  echo
  bench_table "$BENCH_ROWS"
  echo
  echo "Checks (both sides of a row did the same work):"
  cat "$BENCH_NOTES"
} > "$results"
cat "$results"
