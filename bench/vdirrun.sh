#!/bin/sh
# One directory of many names (make_tree --dirs 0), side by side:
# - VDIRRUN against find -maxdepth 1 -perm /111 -o -iname '*.bat' ...: the
#   executables of a directory, listed with size and date;
# - the DOS view's listing of it (dosview_walk names: every name given its
#   8.3 alias) against ls -f | sort.
#
#   sh bench/vdirrun.sh BUILD_DIR DIRECTORY NAME
set -eu
. "$(dirname "$0")/lib.sh"
bench_start "${1:-}" vdirrun
tree=$(cd "${2:?usage: vdirrun.sh BUILD_DIR DIRECTORY NAME}" && pwd)
name=${3:?usage: vdirrun.sh BUILD_DIR DIRECTORY NAME}
vdirrun=$build/bin/vdirrun

# What VDIRRUN lists: *.BAT, *.COM, *.EXE and the executables without a dot
# (which the DOS view shows as .EXE).
executables="\\( -perm /111 -o -iname '*.bat' -o -iname '*.com' -o -iname '*.exe' \\)"
set -- \
  find_perm "exec find '$tree' -maxdepth 1 -type f $executables -printf '%f %s %t\n'" \
  ls_sort "ls -f '$tree' | LC_ALL=C sort"
find_count=$(eval "find '$tree' -maxdepth 1 -type f $executables" | wc -l)
ls_count=$(ls -f "$tree" | wc -l)
if [ -x "$vdirrun" ]; then
  vdirrun_count=$(cd "$tree" && VDRIVES="C=$tree" "$vdirrun" /N < /dev/null 2>>"$log" |
    tr -d ',' | awk -F: '/Total number of matching files/ { gsub(/ /, "", $2); print $2 }')
  set -- "$@" vdirrun "cd '$tree' && VDRIVES='C=$tree' exec '$vdirrun' /N"
fi
if [ -x "$tools/dosview_walk" ]; then
  names_counts=$("$tools/dosview_walk" names "$tree" 2>>"$log" || true)
  set -- "$@" dosview_names "exec '$tools/dosview_walk' names '$tree'"
fi

bench_time "vdirrun-$name" "$@"

bench_row "$name" "vdirrun /N" vdirrun "find -maxdepth 1 -perm /111 -o -iname" find_perm -
bench_row "$name" "dosview listing (aliases)" dosview_names "ls -f | sort" ls_sort -
bench_note "$name: executables: vdirrun ${vdirrun_count:-(not run)} (*.BAT, *.COM, *.EXE and" \
  "executables without a dot), find $find_count"
bench_note "$name: names: dosview ${names_counts:-(not run)}; ls -f $ls_count (. and .. included)"

# The programs of /usr/bin with their sizes and dates against ls -l.
if [ -x "$vdirrun" ] && [ -d /usr/bin ]; then
  usr_out=$bench_dir/vdirrun-d
  mkdir -p "$usr_out"
  printf 'NON_STOP=YES\r\n' > "$usr_out/vtools.cfg"
  bench_time "vdirrun-usr-bin" ls_l "exec ls -l /usr/bin" \
    vdirrun_usr_bin "cd /usr/bin && VDRIVES='C=/;D=$usr_out' VTOOLS='$usr_out/vtools.cfg' exec '$vdirrun' 'C:\USR\BIN'"
  bench_row "/usr/bin" "vdirrun C:\\USR\\BIN" vdirrun_usr_bin "ls -l /usr/bin" ls_l 0.8
fi
bench_finish
