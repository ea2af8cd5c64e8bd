#!/bin/sh
# VREP's benchmarks (bench/README.md): VREP against cp, a C loop that writes
# each target in place, and find -exec cp.
#   sh bench/vrep.sh BUILD_DIR
# run.sh calls it; on its own it prints its own rows of the table.
# Environment: bench/lib.sh.
set -eu
. "$(dirname "$0")/lib.sh"
bench_start "${1:-}" vrep
vrep=$build/bin/vrep
vrep_sync=$tools/vrep_fdatasync

if [ ! -x "$vrep" ]; then
  bench_note "(vrep not built: $vrep missing)"
  bench_finish
  exit 0
fi
for tool in "$vrep_sync" "$tools/replace_floor"; do
  if [ ! -x "$tool" ]; then
    echo "vrep.sh: $tool missing; configure with -DVT_BENCH=ON and build" >&2
    exit 1
  fi
done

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
# The fdatasync build doubles the piece's time, so it runs only when asked
# for (BENCH_FDATASYNC=1, or BENCH_LARGE=1).
fdatasync=${BENCH_FDATASYNC:-${BENCH_LARGE:-0}}
set -- \
  cp_1g "exec cp '$source_dir/big.bin' '$big_tree/big.bin'" settle_1 "exec sync" \
  vrep_1g "cd '$big_tree' && VDRIVES='C=$big_tree;D=$source_dir' exec '$vrep' 'D:\\BIG.BIN'" settle_2 "exec sync"
[ "$fdatasync" = 1 ] && set -- "$@" \
  vrep_fdatasync_1g "cd '$big_tree' && VDRIVES='C=$big_tree;D=$source_dir' exec '$vrep_sync' 'D:\\BIG.BIN'" \
  settle_3 "exec sync"
set -- "$@" \
  replace_floor "exec '$tools/replace_floor' '$tree' data.bin '$source_dir/data.bin'" settle_4 "exec sync" \
  vrep_tree "cd '$tree' && VDRIVES='C=$tree;D=$source_dir' exec '$vrep' 'D:\\DATA.BIN'" settle_5 "exec sync"
[ "$fdatasync" = 1 ] && set -- "$@" \
  vrep_fdatasync_tree "cd '$tree' && VDRIVES='C=$tree;D=$source_dir' exec '$vrep_sync' 'D:\\DATA.BIN'" \
  settle_6 "exec sync"
set -- "$@" \
  find_exec_cp "exec find '$tree' -name data.bin -exec cp '$source_dir/data.bin' {} \\;" settle_7 "exec sync"
bench_time vrep "$@"

bench_row "1 GiB" "vrep 'D:\\BIG.BIN'" vrep_1g "cp" cp_1g 1.1
[ "$fdatasync" = 1 ] && bench_row "1 GiB" "vrep + fdatasync" vrep_fdatasync_1g "cp" cp_1g -
bench_row "2000x64K" "vrep 'D:\\DATA.BIN'" vrep_tree "C loop, in place (floor)" replace_floor 1.2
bench_row "2000x64K" "vrep 'D:\\DATA.BIN'" vrep_tree "find -name -exec cp" find_exec_cp -
[ "$fdatasync" = 1 ] && bench_row "2000x64K" "vrep + fdatasync" vrep_fdatasync_tree "C loop, in place (floor)" replace_floor -
bench_row "2000x64K" "(floor) C loop, in place" replace_floor "find -name -exec cp" find_exec_cp -
bench_note "2000x64K: 2,000 copies of a 64 KiB file in 2,101 directories: vrep replaced ${tree_replaced:-(failed)}," \
  "floor $floor_written, find $find_matches; a sync after every command, untimed in the table"
bench_finish
