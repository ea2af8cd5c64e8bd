#!/bin/sh
# The walks of one tree side by side: the floors, find, the DOS view walk,
# VFIND against find -iname -printf and fd (bench/README.md).
#
#   sh bench/vfind.sh BUILD_DIR TREE NAME [MASK]
#
# run.sh calls it for each benchmark tree (made by make_tree); NAME is the
# tree's name in the table. MASK (default *.BAK) is VFIND's; find and fd get
# it in lower case. With another mask only the searches are timed (VFIND,
# find -iname, fd), not the floors and walks, which do not depend on it.
set -eu
. "$(dirname "$0")/lib.sh"
bench_start "${1:-}" vfind
tree=$(cd "${2:?usage: vfind.sh BUILD_DIR TREE NAME}" && pwd)
name=${3:?usage: vfind.sh BUILD_DIR TREE NAME [MASK]}
mask=${4:-*.BAK}
glob=$(printf '%s' "$mask" | tr 'A-Z' 'a-z')
walks=yes
[ "$mask" = "*.BAK" ] || walks=no
# The rows that read ahead do it on this many workers (VTHREADS); the rows
# ending in _1 read alone.
threads=${BENCH_THREADS:-4}

for tool in getdents_floor stat_floor; do
  if [ ! -x "$tools/$tool" ]; then
    echo "vfind.sh: $tools/$tool missing; configure with -DVT_BENCH=ON and build" >&2
    exit 1
  fi
done
have_dosview=no
[ "$walks" = yes ] && [ -x "$tools/dosview_walk" ] && have_dosview=yes
vfind=$build/bin/vfind
fd=$(command -v fdfind || command -v fd || true)

# The figure of "Total number of matching files:" in a VFIND report.
report_total() {
  tr -d '\r,.' < "$1" | awk -F: '/Total number of matching files/ { gsub(/ /, "", $2); print $2 }'
}

# Field NAME=value of a counts line.
field() {
  printf '%s\n' "$1" | tr ' ' '\n' | awk -F= -v k="$2" '$1 == k { print $2 }'
}

# One run of each for the counts; it doubles as a first warm-up.
floor_counts=$("$tools/getdents_floor" "$tree")
stat_counts=$("$tools/stat_floor" "$tree")
entries=$(field "$floor_counts" entries)
set --
if [ "$walks" = yes ]; then
  set -- \
    getdents_floor "exec '$tools/getdents_floor' '$tree'" \
    find "exec find '$tree'" \
    stat_floor "exec '$tools/stat_floor' '$tree'"
fi
if [ "$have_dosview" = yes ]; then
  names_counts=$("$tools/dosview_walk" names "$tree" 2>>"$log" || true)
  attr_counts=$("$tools/dosview_walk" attributes "$tree" 2>>"$log" || true)
  set -- "$@" \
    dosview_names "VTHREADS=$threads exec '$tools/dosview_walk' names '$tree'" \
    dosview_names_1 "VTHREADS=1 exec '$tools/dosview_walk' names '$tree'" \
    dosview_attributes "VTHREADS=$threads exec '$tools/dosview_walk' attributes '$tree'"
fi
find_matches=$(find "$tree" -iname "$glob" | wc -l)
set -- "$@" find_iname "exec find '$tree' -iname '$glob' -printf '%f %s %t\n'"
fd_matches=""
if [ -n "$fd" ]; then
  fd_matches=$("$fd" -u -j1 -g "$glob" "$tree" | wc -l)
  set -- "$@" fd "exec '$fd' -u -j1 -g '$glob' '$tree'" \
    fd_threads "exec '$fd' -u -g '$glob' '$tree'"
fi
vfind_matches=""
if [ -x "$vfind" ]; then
  # C is the tree, D holds the configuration file and the report, outside
  # the tree so that the tree walked does not change. The configuration
  # file must lie on a mapped drive: VTOOLS reaches the program as a DOS
  # path.
  out=$bench_dir/vfind-d
  mkdir -p "$out"
  rm -f "$out/report.txt"
  printf 'NON_STOP=YES\r\nREPORT=D:\\REPORT.TXT\r\n' > "$out/vfind.cfg"
  vfind_env="cd '$tree' && VDRIVES='C=$tree;D=$out' VTOOLS='$out/vfind.cfg'"
  (cd "$tree" && VDRIVES="C=$tree;D=$out" VTOOLS="$out/vfind.cfg" "$vfind" "$mask" \
    < /dev/null > "$bench_dir/vfind-screen.txt" 2>>"$log") || echo "vfind ended with $?" >> "$log"
  vfind_matches=$(report_total "$out/report.txt" 2>/dev/null || true)
  set -- "$@" vfind "$vfind_env VTHREADS=$threads exec '$vfind' '$mask'" \
    vfind_1 "$vfind_env VTHREADS=1 exec '$vfind' '$mask'"
fi

bench_time "walks-$name" "$@"

if [ "$walks" = yes ]; then
  bench_row "$name" "dosview walk, names, $threads threads" dosview_names "getdents floor" getdents_floor 1.0
  bench_row "$name" "dosview walk, names, VTHREADS=1" dosview_names_1 "getdents floor" getdents_floor 1.5
  bench_row "$name" "dosview walk, names, $threads threads" dosview_names "find TREE" find 1.0
  bench_row "$name" "dosview walk, attributes, $threads threads" dosview_attributes "stat floor" stat_floor 1.2
fi
# The goals: /usr's own; the bench tree keeps the figure it has reached.
case $name in
  /usr) goal_find=0.5 goal_fd=0.6 ;;
  200k) goal_find=0.46 goal_fd=0.36 ;;
  *) goal_find=0.3 goal_fd=0.5 ;;
esac
bench_row "$name" "vfind '$mask', $threads threads" vfind "find -iname '$glob' -printf" find_iname "$goal_find"
bench_row "$name" "vfind '$mask', VTHREADS=1" vfind_1 "find -iname '$glob' -printf" find_iname 0.7
bench_row "$name" "vfind '$mask', $threads threads" vfind "fdfind -u -g '$glob' (fd's threads)" fd_threads "$goal_fd"
bench_row "$name" "vfind '$mask', $threads threads" vfind "fdfind -u -j1 -g '$glob'" fd 1.0
# The read-ahead's memory on the tree of 1,000,000 files: at most 32 MB.
if [ "$name" = 1m ] && [ -n "$(bench_get vfind 5)" ]; then
  bench_note "$name: vfind peak memory $(bench_get vfind 5) KB (goal <= 32768 KB:" \
    "$([ "$(bench_get vfind 5)" -le 32768 ] && echo met || echo MISSED))"
fi

[ "$walks" = yes ] && bench_note "$name: $floor_counts (getdents floor); $stat_counts (stat floor)"
if [ "$have_dosview" = yes ]; then
  # The DOS view shows no dangling link; the floor counts every name.
  dangling=$(find "$tree" -xdev -xtype l 2>/dev/null | wc -l)
  shown=$(( $(field "$floor_counts" entries) - dangling ))
  [ "$dangling" -gt 0 ] && bench_note "$name: $dangling dangling links, which the DOS view does not show, left out of the floor's entries"
  if [ "$shown" != "$(field "${names_counts:-x=0}" entries)" ] ||
     [ "$(field "$floor_counts" directories)" != "$(field "${names_counts:-x=0}" directories)" ]; then
    bench_note "$name: MISMATCH: the DOS view walk does not see the entries the floor sees (${names_counts:-failed})"
  fi
  if [ "$(field "$stat_counts" bytes)" != "$(field "${attr_counts:-x=0}" bytes)" ]; then
    bench_note "$name: MISMATCH: the DOS view sizes do not add up to the floor's (${attr_counts:-failed})"
  fi
fi
bench_note "$name: $glob matches: find $find_matches${fd_matches:+, fd $fd_matches}${vfind_matches:+, vfind $vfind_matches}"
v=$(bench_get vfind 2)
if [ -n "$v" ] && [ "${entries:-0}" -gt 0 ]; then
  bench_note "$name: vfind $(awk -v t="$v" -v n="$entries" 'BEGIN { printf "%.0f", t / n }') ns per tree entry"
fi
bench_finish
