#!/bin/sh
# VFIND against fd with its threads on a cold page cache: the cache is dropped
# (sync; echo 3 > /proc/sys/vm/drop_caches) before each run of each side,
# warm-up included, outside the timed part. Dropping the cache needs root;
# without it the row says it was skipped.
#
#   sh bench/vfind_cold.sh BUILD_DIR TREE NAME
#
# run.sh calls it for the tree of 200,000 files. VFIND also runs with
# VTHREADS=16 for scale: the default pool against one of many workers.
set -eu
. "$(dirname "$0")/lib.sh"
bench_start "${1:-}" vfind_cold
tree=$(cd "${2:?usage: vfind_cold.sh BUILD_DIR TREE NAME}" && pwd)
name=${3:?usage: vfind_cold.sh BUILD_DIR TREE NAME}
threads=${BENCH_THREADS:-4}
vfind=$build/bin/vfind
fd=$(command -v fdfind || command -v fd || true)
row_text="vfind '*.BAK', cold"
peer_text="fdfind -u -g '*.bak' (fd's threads), cold"

# skipped WHY: the row stands in the table with the reason instead of a ratio.
skipped() {
  printf '%s\t%s\t%s\t0\t0\t\t\t0.4\t%s\n' "$name" "$row_text" "$peer_text" "skipped: $1" >> "$rows"
  bench_note "$name: cold cache: skipped ($1)"
  bench_finish
  exit 0
}
[ "$(id -u)" = 0 ] || skipped "not root: dropping the page cache needs root"
[ -w /proc/sys/vm/drop_caches ] || skipped "/proc/sys/vm/drop_caches is not writable"
[ -x "$vfind" ] || skipped "vfind not built"
[ -n "$fd" ] || skipped "fdfind not installed"

echo "vfind_cold.sh: the page cache is dropped before each run of each side (root)" >&2
drop="sync && echo 3 > /proc/sys/vm/drop_caches"
out=$bench_dir/vfind-cold-d
mkdir -p "$out"
printf 'NON_STOP=YES\r\nREPORT=D:\\REPORT.TXT\r\n' > "$out/vfind.cfg"
vfind_env="cd '$tree' && VDRIVES='C=$tree;D=$out' VTOOLS='$out/vfind.cfg'"
bench_time "cold-$name" \
  --setup vfind_cold "$drop" --setup vfind_cold_16 "$drop" --setup fd_threads_cold "$drop" \
  vfind_cold "$vfind_env VTHREADS=$threads exec '$vfind' '*.BAK'" \
  vfind_cold_16 "$vfind_env VTHREADS=16 exec '$vfind' '*.BAK'" \
  fd_threads_cold "exec '$fd' -u -g '*.bak' '$tree'"

bench_row "$name" "$row_text, $threads threads" vfind_cold "$peer_text" fd_threads_cold 0.52
bench_row "$name" "$row_text, VTHREADS=16" vfind_cold_16 "$peer_text" fd_threads_cold -
bench_note "$name: cold cache: the page cache was dropped (echo 3 > /proc/sys/vm/drop_caches) before each run" \
  "of each side, warm-up included"
bench_finish
