#!/bin/sh
# VFIND on a drive with latency: each tree presented through slowfs's FUSE
# mode (a multi-threaded passthrough that holds every request a fixed time,
# kernel caching off, so every run is as cold as the first), at 200 us and at
# 1 ms a request, VFIND '*.TXT' /N with its default workers against fd with
# its threads and against find -iname -printf, side by side.
#
#   sh bench/vfind_latency.sh BUILD_DIR
#
# run.sh calls it with BENCH_LATENCY=1 (root: a FUSE mount). The trees: the
# bench tree of 20,000 files in 2,000 directories, and a copy of
# /usr/share/doc (BENCH_LATENCY_SLICE) in BENCH_DIR. Each command first runs
# once alone for slowfs's counters (requests, the mean in flight, the 90th
# percentile in flight at each arrival), shown beside its figure; then
# BENCH_LATENCY_RUNS (default 3) interleaved rounds, no warm-up (nothing is
# cached). SLOWFS (default /work/shared/tools/slowfs/slowfs.sh) is the tool.
# BENCH_LATENCY_BEFORE=PATH times another vfind beside it (a build of before
# a change), with a row of the two.
set -eu
. "$(dirname "$0")/lib.sh"
bench_start "${1:-}" vfind_latency
slowfs=${SLOWFS:-/work/shared/tools/slowfs/slowfs.sh}
slice=${BENCH_LATENCY_SLICE:-/usr/share/doc}
latencies=${BENCH_LATENCY_US:-200 1000}
rounds=${BENCH_LATENCY_RUNS:-3}
vfind=$build/bin/vfind
fd=$(command -v fdfind || command -v fd || true)

# skipped WHY: each row stands in the table with the reason.
skipped() {
  for us in $latencies; do
    for tree in 20k "$slice"; do
      printf '%s\t%s\t%s\t0\t0\t\t\t0.7\t%s\n' "$tree" "vfind '*.TXT' /N, $us us" "fdfind -u -g '*.txt' (fd's threads)" \
        "skipped: $1" >> "$rows"
    done
  done
  bench_note "latency: skipped ($1)"
  bench_finish
  exit 0
}
[ "$(id -u)" = 0 ] || skipped "not root: a FUSE mount needs root"
[ -x "$slowfs" ] || [ -f "$slowfs" ] || skipped "$slowfs missing"
command -v fusermount3 >/dev/null 2>&1 || skipped "fuse3 not installed"
pkg-config --exists fuse3 2>/dev/null || skipped "libfuse3-dev not installed"
[ -x "$vfind" ] || skipped "vfind not built"
[ -n "$fd" ] || skipped "fdfind not installed"

# The trees, each made once.
"$tools/make_tree" --root "$bench_dir/tree-20k" --files 20000 --dirs 2000 >> "$log"
copy=$bench_dir/slice-$(printf '%s' "$slice" | tr -c 'A-Za-z0-9' '-')
if [ ! -e "$copy.stamp" ]; then
  rm -rf "$copy"
  cp -a "$slice" "$copy"
  touch "$copy.stamp"
fi
mnt=$bench_dir/slowfs-mnt
out=$bench_dir/vfind-latency-d
mkdir -p "$out"
printf 'NON_STOP=YES\r\nREPORT=D:\\REPORT.TXT\r\n' > "$out/vfind.cfg"
# Ends the mount whatever ends this script.
trap 'bash "$slowfs" stop "$mnt" >/dev/null 2>&1 || true' EXIT

# A field of slowfs's counters.
stat_field() {
  printf '%s\n' "$1" | awk -v k="$2" '$1 == k { print $2 }'
}

# counted LABEL COMMAND: one run alone; its counters, "requests R, in flight
# M (p90 P)", into counted_LABEL.
counted() {
  bash "$slowfs" stats "$mnt" > /dev/null
  sh -c "$2" < /dev/null > /dev/null 2>> "$log" || echo "$1 ended with $?" >> "$log"
  s=$(bash "$slowfs" stats "$mnt")
  eval "counted_$1=\"\$(stat_field \"\$s\" mean_inflight) in flight, p90 \$(stat_field \"\$s\" inflight_at_arrival_p90), \$(stat_field \"\$s\" requests) requests\""
}

for us in $latencies; do
  for tree in "$bench_dir/tree-20k" "$copy"; do
    case $tree in
      */tree-20k) name=20k ;;
      *) name=$slice ;;
    esac
    bash "$slowfs" start "$tree" "$mnt" "$us" >> "$log" 2>&1 || skipped "slowfs.sh start failed (see $log)"
    vfind_env="cd '$mnt' && VDRIVES='C=$mnt;D=$out' VTOOLS='$out/vfind.cfg'"
    vfind_cmd="$vfind_env exec '$vfind' '*.TXT' /N"
    fd_cmd="exec '$fd' -u -g '*.txt' '$mnt'"
    find_cmd="exec find '$mnt' -iname '*.txt' -printf '%f %s %t\n'"
    # The daemon starts its threads as requests come in: the first walk after
    # the mount finds few of them and waits in line (1.8 s where the next
    # takes 0.5). One walk nothing is counted of starts them; nothing is
    # cached (the kernel keeps no entries or attributes).
    sh -c "$fd_cmd" < /dev/null > /dev/null 2>> "$log" || true
    rm -f "$out/report.txt"
    counted vfind "$vfind_cmd"
    vfind_matches=$(tr -d '\r,.' < "$out/report.txt" 2>/dev/null |
      awk -F: '/Total number of matching files/ { gsub(/ /, "", $2); print $2 }' || true)
    counted fd_threads "$fd_cmd"
    counted find_iname "$find_cmd"
    set -- vfind "$vfind_cmd" fd_threads "$fd_cmd" find_iname "$find_cmd"
    if [ -n "${BENCH_LATENCY_BEFORE:-}" ]; then
      before_cmd="$vfind_env exec '$BENCH_LATENCY_BEFORE' '*.TXT' /N"
      counted vfind_before "$before_cmd"
      set -- "$@" vfind_before "$before_cmd"
    fi
    find_matches=$(find "$tree" -iname '*.txt' | wc -l)
    timings=$("$interleave" --warmup 0 --runs "$rounds" --log "$log" \
      --progress "${BENCH_PROGRESS:-}latency-$name-$us-us" "$@")
    printf '%s\n' "$timings" > "$bench_dir/timings-latency-$(printf '%s' "$name" | tr -c 'A-Za-z0-9' '-')-$us.txt"
    bash "$slowfs" stop "$mnt" >> "$log" 2>&1
    lat="$us us"
    [ "$us" = 1000 ] && lat="1 ms"
    bench_row "$name" "vfind '*.TXT' /N, FUSE $lat" vfind "fdfind -u -g '*.txt' (fd's threads)" fd_threads 0.7
    bench_row "$name" "vfind '*.TXT' /N, FUSE $lat" vfind "find -iname '*.txt' -printf" find_iname -
    if [ -n "${BENCH_LATENCY_BEFORE:-}" ]; then
      bench_row "$name" "vfind '*.TXT' /N, FUSE $lat" vfind "the same, $BENCH_LATENCY_BEFORE" vfind_before -
      bench_note "$name, FUSE $lat: the vfind before: $counted_vfind_before"
    fi
    bench_note "$name, FUSE $lat: vfind $counted_vfind; fd $counted_fd_threads; find $counted_find_iname" \
      "(matches: find $find_matches, vfind ${vfind_matches:-none}; $rounds rounds)"
  done
done
bench_finish
