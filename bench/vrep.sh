#!/bin/sh
# VREP's benchmarks (bench/README.md), appended to BENCH_DIR/results.txt:
#   sh bench/vrep.sh BUILD_DIR
# run.sh calls it; it can also run alone. Environment as for run.sh
# (BENCH_DIR, BENCH_RUNS).
set -eu

build=${1:?usage: vrep.sh BUILD_DIR}
build=$(cd "$build" && pwd)
tools=$build/bench
bench_dir=${BENCH_DIR:-/tmp/vt-bench}
runs=${BENCH_RUNS:-5}
mkdir -p "$bench_dir"
bench_dir=$(cd "$bench_dir" && pwd)
results=$bench_dir/results.txt
log=$bench_dir/vrep.log
: > "$log"
vrep=$build/bin/vrep
vrep_sync=$tools/vrep_fdatasync

for tool in "$vrep" "$vrep_sync" "$tools/replace_floor" "$tools/interleave"; do
  if [ ! -x "$tool" ]; then
    echo "vrep.sh: $tool missing; configure with -DVT_BENCH=ON and build" >&2
    exit 1
  fi
done

ms() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
verdict() {
  awk -v r="$1" -v t="$2" 'BEGIN { if (r == "-") print "n/a"; else if (r + 0 <= t + 0) print "met"; else print "MISSED" }'
}

# The sources lie outside the trees, on drive D.
work=$bench_dir/vrep
source_dir=$work/source
mkdir -p "$source_dir"

# One file of 1 GiB; real data, so that no copy can skip holes.
big_tree=$work/big-tree
mkdir -p "$big_tree"
if [ ! -s "$source_dir/big.bin" ] || [ "$(stat -c %s "$source_dir/big.bin")" != 1073741824 ]; then
  head -c 1073741824 /dev/urandom > "$source_dir/big.bin"
fi
[ -f "$big_tree/big.bin" ] || cp "$source_dir/big.bin" "$big_tree/big.bin"

# 2,000 copies of a 64 KiB file, one in each of 100 x 20 directories, each
# next to another small file.
tree=$work/tree
if [ ! -f "$work/tree.stamp" ]; then
  rm -rf "$tree"
  head -c 65536 /dev/urandom > "$source_dir/data.bin"
  i=0
  while [ $i -lt 100 ]; do
    j=0
    while [ $j -lt 20 ]; do
      d=$tree/d$i/s$j
      mkdir -p "$d"
      cp "$source_dir/data.bin" "$d/data.bin"
      : > "$d/notes.txt"
      j=$((j + 1))
    done
    i=$((i + 1))
  done
  touch "$work/tree.stamp"
fi

count_replaced() {
  (cd "$1" && VDRIVES="C=$1;D=$source_dir" "$vrep" "$2" < /dev/null 2>>"$log") |
    tr -d ',' | awk -F: '/Total Number of files replaced/ { gsub(/ /, "", $2); print $2 }'
}
tree_replaced=$(count_replaced "$tree" 'D:\DATA.BIN')
floor_written=$("$tools/replace_floor" "$tree" data.bin "$source_dir/data.bin")
find_matches=$(find "$tree" -name data.bin | wc -l)

# Each command leaves its writes dirty in the page cache, and the next would
# pay for their writeback: a sync (timed apart, not shown) after every
# command lets each start from the same state.
echo "vrep: timing, $runs rounds ..." >&2
timings=$("$tools/interleave" --warmup 1 --runs "$runs" --log "$log" \
  cp_1g "exec cp '$source_dir/big.bin' '$big_tree/big.bin'" settle_1 "exec sync" \
  vrep_1g "cd '$big_tree' && VDRIVES='C=$big_tree;D=$source_dir' exec '$vrep' 'D:\\BIG.BIN'" settle_2 "exec sync" \
  vrep_fdatasync_1g "cd '$big_tree' && VDRIVES='C=$big_tree;D=$source_dir' exec '$vrep_sync' 'D:\\BIG.BIN'" \
  settle_3 "exec sync" \
  replace_floor "exec '$tools/replace_floor' '$tree' data.bin '$source_dir/data.bin'" settle_4 "exec sync" \
  vrep_tree "cd '$tree' && VDRIVES='C=$tree;D=$source_dir' exec '$vrep' 'D:\\DATA.BIN'" settle_5 "exec sync" \
  vrep_fdatasync_tree "cd '$tree' && VDRIVES='C=$tree;D=$source_dir' exec '$vrep_sync' 'D:\\DATA.BIN'" \
  settle_6 "exec sync" \
  find_exec_cp "exec find '$tree' -name data.bin -exec cp '$source_dir/data.bin' {} \\;" settle_7 "exec sync")
printf '%s\n' "$timings" > "$bench_dir/timings-vrep.txt"

get() { printf '%s\n' "$timings" | awk -v l="$1" -v c="$2" '$1 == l { print $c }'; }
{
  echo
  echo "VREP: one 1 GiB file replaced; 2,000 copies of a 64 KiB file in 2,101 directories"
  echo "  counts  vrep replaced ${tree_replaced:-(failed)}, floor $floor_written, find $find_matches"
  echo
  printf '  %-20s %10s %10s %10s %9s %9s %11s\n' command "median ms" "min ms" "max ms" "user ms" "sys ms" \
    "max RSS KB"
  for label in cp_1g vrep_1g vrep_fdatasync_1g replace_floor vrep_tree vrep_fdatasync_tree find_exec_cp; do
    t=$(get "$label" 2)
    [ -n "$t" ] || continue
    note=""
    [ "$(get "$label" 6)" != 0 ] && note=" ($(get "$label" 6) runs failed)"
    printf '  %-20s %10s %10s %10s %9s %9s %11s%s\n' "$label" "$(ms "$t")" "$(ms "$(get "$label" 3)")" \
      "$(ms "$(get "$label" 4)")" "$(ms "$(get "$label" 7)")" "$(ms "$(get "$label" 8)")" "$(get "$label" 5)" "$note"
  done
  echo
  printf '  %-34s %8s %8s  %s\n' ratio value target ""
  line() {
    r=$(ratio "$(get "$2" 2)" "$(get "$3" 2)")
    if [ -n "$4" ]; then
      printf '  %-34s %8s %8s  %s\n' "$1" "$r" "<= $4" "$(verdict "$r" "$4")"
    else
      printf '  %-34s %8s\n' "$1" "$r"
    fi
  }
  line "vrep 1 GiB / cp" vrep_1g cp_1g 1.1
  line "vrep tree / replace floor" vrep_tree replace_floor 1.2
  line "replace floor / find -exec cp" replace_floor find_exec_cp ""
  line "vrep tree / find -exec cp" vrep_tree find_exec_cp ""
  line "vrep+fdatasync 1 GiB / cp" vrep_fdatasync_1g cp_1g ""
  line "vrep+fdatasync tree / floor" vrep_fdatasync_tree replace_floor ""
} >> "$results"
