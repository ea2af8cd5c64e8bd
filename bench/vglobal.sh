#!/bin/sh
# VGLOBAL against find -exec: the same command interpreter started in each of
# 2,001 directories (a start directory and 2,000 below it), side by side.
#   sh bench/vglobal.sh BUILD_DIR     (built with -DVT_BENCH=ON)
# Environment: BENCH_DIR (default /tmp/vt-bench), BENCH_RUNS (default 5).
# Prints its part of the results; bench/run.sh appends it to results.txt.
set -eu

build=${1:?usage: vglobal.sh BUILD_DIR}
build=$(cd "$build" && pwd)
interleave=$build/bench/interleave
vglobal=$build/bin/vglobal
bench_dir=${BENCH_DIR:-/tmp/vt-bench}
runs=${BENCH_RUNS:-5}
mkdir -p "$bench_dir"
bench_dir=$(cd "$bench_dir" && pwd)
log=$bench_dir/vglobal.log
: > "$log"

if [ ! -x "$interleave" ] || [ ! -x "$vglobal" ]; then
  echo "vglobal.sh: $interleave or $vglobal missing; configure with -DVT_BENCH=ON and build" >&2
  exit 1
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

timings=$("$interleave" --warmup 1 --runs "$runs" --log "$log" \
  find_exec "exec find '$tree' -type d -exec sh -c true \\;" \
  vglobal "cd '$tree' && VDRIVES='C=$tree' COMSPEC=/bin/sh exec '$vglobal' true /N")
printf '%s\n' "$timings" > "$bench_dir/timings-vglobal.txt"

get() { printf '%s\n' "$timings" | awk -v l="$1" -v c="$2" '$1 == l { print $c }'; }
ms() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1e6 }'; }

echo
echo "VGLOBAL: 'true' through /bin/sh in every directory of $tree"
echo "  directories: find -exec $find_runs, vglobal ${vglobal_total:-(failed)}"
printf '  %-20s %10s %10s %10s %9s %9s\n' command "median ms" "min ms" "max ms" "user ms" "sys ms"
for label in find_exec vglobal; do
  printf '  %-20s %10s %10s %10s %9s %9s\n' "$label" "$(ms "$(get $label 2)")" "$(ms "$(get $label 3)")" \
    "$(ms "$(get $label 4)")" "$(ms "$(get $label 7)")" "$(ms "$(get $label 8)")"
done
awk -v a="$(get vglobal 2)" -v b="$(get find_exec 2)" -v fa="$(get vglobal 6)" -v fb="$(get find_exec 6)" 'BEGIN {
  if (fa != 0 || fb != 0 || b <= 0) { printf "  vglobal / find -exec: failed runs, see the log\n"; exit }
  r = a / b
  printf "  %-34s %8.2f %8s  %s\n", "vglobal / find -exec", r, "<= 1.1", (r <= 1.1 ? "met" : "MISSED")
}'
