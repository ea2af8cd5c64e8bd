#!/bin/sh
# VGLOBAL against find -exec: the same command interpreter started in each of
# 2,001 directories (a start directory and 2,000 below it), side by side.
#   sh bench/vglobal.sh BUILD_DIR     (built with -DVT_BENCH=ON)
# Environment: bench/lib.sh. run.sh calls it once; on its own it prints its
# own row of the table.
set -eu
. "$(dirname "$0")/lib.sh"
bench_start "${1:-}" vglobal
vglobal=$build/bin/vglobal
if [ ! -x "$vglobal" ]; then
  bench_note "(vglobal not built: $vglobal missing)"
  bench_finish
  exit 0
fi

# 40 directories of 49 each, plain 8.3 names: nothing for either walk to
# skip, so both start the interpreter 2,001 times.
tree=$bench_dir/tree-dirs2000
if [ ! -f "$tree.stamp" ]; then
  rm -rf "$tree"
  mkdir -p "$tree"
  i=0
  while [ $i -lt 40 ]; do
    j=0
    while [ $j -lt 49 ]; do
      mkdir -p "$tree/d$i/s$j"
      j=$((j + 1))
    done
    i=$((i + 1))
  done
  touch "$tree.stamp"
fi

# Both runs must start the interpreter in the same directories.
find_runs=$(find "$tree" -type d -exec sh -c 'echo x' \; | wc -l)
vglobal_total=$(cd "$tree" && VDRIVES="C=$tree" COMSPEC=/bin/sh "$vglobal" 'true' /N < /dev/null 2>>"$log" |
  tr -d ',' | awk -F: '/Total number of directories searched/ { gsub(/ /, "", $2); print $2 }')

bench_time vglobal \
  find_exec "exec find '$tree' -type d -exec sh -c true \\;" \
  vglobal "cd '$tree' && VDRIVES='C=$tree' COMSPEC=/bin/sh exec '$vglobal' true /N"

bench_row "dirs 2001" "vglobal true /N" vglobal "find -type d -exec sh -c true" find_exec 1.1
bench_note "dirs 2001: 'true' through /bin/sh in every directory: find -exec $find_runs, vglobal ${vglobal_total:-(failed)}"
bench_finish
