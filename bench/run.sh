#!/bin/sh
# Runs the benchmarks of bench/README.md against a build made with
# -DVT_BENCH=ON:  sh bench/run.sh BUILD_DIR
#
# Environment: BENCH_DIR (default /tmp/vt-bench) holds the trees and
# results.txt; BENCH_RUNS (default 5) timed rounds after one warm-up;
# BENCH_LARGE=1 adds the tree of 1,000,000 files.
set -eu

build=${1:?usage: run.sh BUILD_DIR}
build=$(cd "$build" && pwd)
tools=$build/bench
bench_dir=${BENCH_DIR:-/tmp/vt-bench}
runs=${BENCH_RUNS:-5}
# The threaded rows read ahead on this many workers (VTHREADS); the rows
# ending in _1 read alone.
threads=${BENCH_THREADS:-4}
mkdir -p "$bench_dir"
bench_dir=$(cd "$bench_dir" && pwd)
results=$bench_dir/results.txt
log=$bench_dir/run.log
: > "$log"

for tool in make_tree interleave getdents_floor stat_floor; do
  if [ ! -x "$tools/$tool" ]; then
    echo "run.sh: $tools/$tool missing; configure with -DVT_BENCH=ON and build" >&2
    exit 1
  fi
done
have_dosview=no
[ -x "$tools/dosview_walk" ] && have_dosview=yes
vfind=$build/bin/vfind
have_vfind=no
[ -x "$vfind" ] && have_vfind=yes
fd=$(command -v fdfind || command -v fd || true)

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

# The figure of "Total number of matching files:" in a VFIND report.
report_total() {
  tr -d '\r,.' < "$1" | awk -F: '/Total number of matching files/ { gsub(/ /, "", $2); print $2 }'
}

# Field NAME=value of a counts line.
field() {
  printf '%s\n' "$1" | tr ' ' '\n' | awk -F= -v k="$2" '$1 == k { print $2 }'
}

# ms with one decimal from ns.
ms() {
  awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1e6 }'
}

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'
}

verdict() {
  awk -v r="$1" -v t="$2" 'BEGIN { if (r == "-") print "n/a"; else if (r + 0 <= t + 0) print "met"; else print "MISSED" }'
}

{
  echo "Vantorelware benchmarks, $(date '+%Y-%m-%d %H:%M'), $(uname -sr), $(nproc) CPUs," \
    "VTHREADS=$threads for the threaded rows, load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "Warm cache, 1 warm-up round then $runs interleaved rounds; median per command."
  echo "Absolute times drift by up to 50% between runs: only the ratios of one run count."
} > "$results"

for size in $sizes; do
  name=${size%%:*}
  rest=${size#*:}
  files=${rest%%:*}
  dirs=${rest#*:}
  tree=$bench_dir/tree-$name
  "$tools/make_tree" --root "$tree" --files "$files" --dirs "$dirs" >> "$log"

  # One run of each for the counts; it doubles as a first warm-up.
  floor_counts=$("$tools/getdents_floor" "$tree")
  stat_counts=$("$tools/stat_floor" "$tree")
  entries=$(field "$floor_counts" entries)
  set -- \
    getdents_floor "exec '$tools/getdents_floor' '$tree'" \
    find "exec find '$tree'" \
    stat_floor "exec '$tools/stat_floor' '$tree'"
  if [ "$have_dosview" = yes ]; then
    names_counts=$("$tools/dosview_walk" names "$tree" 2>>"$log" || true)
    attr_counts=$("$tools/dosview_walk" attributes "$tree" 2>>"$log" || true)
    set -- "$@" \
      dosview_names "VTHREADS=$threads exec '$tools/dosview_walk' names '$tree'" \
      dosview_names_1 "VTHREADS=1 exec '$tools/dosview_walk' names '$tree'" \
      dosview_attributes "VTHREADS=$threads exec '$tools/dosview_walk' attributes '$tree'"
  fi
  find_matches=$(find "$tree" -iname '*.bak' | wc -l)
  set -- "$@" find_iname "exec find '$tree' -iname '*.bak' -printf '%f %s %t\n'"
  if [ -n "$fd" ]; then
    fd_matches=$("$fd" -u -j1 -g '*.bak' "$tree" | wc -l)
    set -- "$@" fd "exec '$fd' -u -j1 -g '*.bak' '$tree'" \
      fd_threads "exec '$fd' -u -g '*.bak' '$tree'"
  fi
  if [ "$have_vfind" = yes ]; then
    # C is the tree, D holds the configuration file and the report, outside
    # the tree so that the tree walked does not change. The configuration
    # file must lie on a mapped drive: VTOOLS reaches the program as a DOS
    # path.
    out=$bench_dir/vfind-d
    mkdir -p "$out"
    rm -f "$out/report.txt"
    printf 'NON_STOP=YES\r\nREPORT=D:\\REPORT.TXT\r\n' > "$out/vfind.cfg"
    vfind_env="cd '$tree' && VDRIVES='C=$tree;D=$out' VTOOLS='$out/vfind.cfg'"
    (cd "$tree" && VDRIVES="C=$tree;D=$out" VTOOLS="$out/vfind.cfg" "$vfind" '*.BAK' \
      < /dev/null > "$bench_dir/vfind-screen.txt" 2>>"$log") || echo "vfind ended with $?" >> "$log"
    vfind_matches=$(report_total "$out/report.txt" 2>/dev/null || true)
    set -- "$@" vfind "$vfind_env VTHREADS=$threads exec '$vfind' '*.BAK'" \
      vfind_1 "$vfind_env VTHREADS=1 exec '$vfind' '*.BAK'"
  fi

  echo "$name: timing $(($# / 2)) commands, $runs rounds ..." >&2
  timings=$("$tools/interleave" --warmup 1 --runs "$runs" --log "$log" "$@")
  printf '%s\n' "$timings" > "$bench_dir/timings-$name.txt"

  get() { printf '%s\n' "$timings" | awk -v l="$1" -v c="$2" '$1 == l { print $c }'; }
  row() {
    t=$(get "$1" 2)
    [ -n "$t" ] || return 0
    fails=$(get "$1" 6)
    note=""
    [ "$fails" != 0 ] && note=" ($fails runs failed)"
    printf '  %-20s %10s %10s %10s %9s %9s %11s%s\n' "$1" "$(ms "$t")" "$(ms "$(get "$1" 3)")" \
      "$(ms "$(get "$1" 4)")" "$(ms "$(get "$1" 7)")" "$(ms "$(get "$1" 8)")" "$(get "$1" 5)" "$note"
  }
  {
    echo
    echo "Tree $tree: $files files in $dirs directories, $entries entries in all"
    echo "  counts  getdents_floor: $floor_counts"
    echo "          stat_floor:     $stat_counts"
    if [ "$have_dosview" = yes ]; then
      echo "          dosview names:  ${names_counts:-(failed)}"
      echo "          dosview attrs:  ${attr_counts:-(failed)}"
      if [ "$(field "$floor_counts" entries)" != "$(field "${names_counts:-x=0}" entries)" ] ||
         [ "$(field "$floor_counts" directories)" != "$(field "${names_counts:-x=0}" directories)" ]; then
        echo "          MISMATCH: the DOS view walk does not see the entries the floor sees"
      fi
      if [ "$(field "$stat_counts" bytes)" != "$(field "${attr_counts:-x=0}" bytes)" ]; then
        echo "          MISMATCH: the DOS view sizes do not add up to the floor's"
      fi
    fi
    echo "          *.bak matches: find $find_matches${fd_matches:+, fd $fd_matches}${vfind_matches:+, vfind $vfind_matches}"
    echo
    printf '  %-20s %10s %10s %10s %9s %9s %11s\n' command "median ms" "min ms" "max ms" "user ms" "sys ms" \
      "max RSS KB"
    for label in getdents_floor find dosview_names dosview_names_1 stat_floor dosview_attributes vfind vfind_1 \
      find_iname fd fd_threads; do
      row "$label"
    done
    echo "  (shell start-up of $(ms "$(get '(shell)' 2)") ms taken off every time)"
    echo
    printf '  %-34s %8s %8s  %s\n' ratio value target ""
    line() {
      a=$(get "$2" 2)
      b=$(get "$3" 2)
      [ -n "$a" ] && [ -n "$b" ] || { printf '  %-34s %8s %8s  %s\n' "$1" "-" "<= $4" "not run"; return 0; }
      if [ "$(get "$2" 6)" != 0 ] || [ "$(get "$3" 6)" != 0 ]; then
        printf '  %-34s %8s %8s  %s\n' "$1" "-" "<= $4" "failed (see $log)"
        return 0
      fi
      r=$(ratio "$a" "$b")
      printf '  %-34s %8s %8s  %s\n' "$1" "$r" "<= $4" "$(verdict "$r" "$4")"
    }
    line "dosview names / getdents floor" dosview_names getdents_floor 1.0
    line "  VTHREADS=1" dosview_names_1 getdents_floor 1.5
    line "dosview names / find" dosview_names find 1.0
    line "dosview attributes / stat floor" dosview_attributes stat_floor 1.2
    line "vfind / find -iname -printf" vfind find_iname 0.3
    line "  VTHREADS=1" vfind_1 find_iname 0.7
    line "vfind / fd -u (fd's threads)" vfind fd_threads 0.5
    line "vfind / fd -u -j1" vfind fd 1.0
    v=$(get vfind 2)
    if [ -n "$v" ]; then
      echo
      echo "  vfind: $(awk -v t="$v" -v n="$entries" 'BEGIN { printf "%.0f", t / n }') ns per tree entry," \
        "peak memory $(get vfind 5) KB"
    fi
  } >> "$results"
  sh "$(dirname "$0")/vdups.sh" "$build" "$tree" "$files" "$runs" "$results" "$log"
done

[ "$have_dosview" = yes ] || echo "(dosview_walk not built: the DOS view is missing from this build)" >> "$results"
[ "$have_vfind" = yes ] || echo "(vfind not built: $vfind missing)" >> "$results"
# VDIRRUN's listing of the programs against ls -l, both sorted by name with
# size and date of each.
vdirrun=$build/bin/vdirrun
if [ -x "$vdirrun" ] && [ -d /usr/bin ]; then
  out=$bench_dir/vdirrun-d
  mkdir -p "$out"
  printf 'NON_STOP=YES\r\n' > "$out/vtools.cfg"
  vdirrun_env="cd /usr/bin && VDRIVES='C=/;D=$out' VTOOLS='$out/vtools.cfg'"
  timings=$("$tools/interleave" --warmup 1 --runs "$runs" --log "$log" \
    ls_l "exec ls -l /usr/bin" \
    vdirrun "$vdirrun_env exec '$vdirrun' 'C:\USR\BIN'")
  get() { printf '%s\n' "$timings" | awk -v l="$1" -v c="$2" '$1 == l { print $c }'; }
  {
    echo
    echo "/usr/bin: $(ls -A /usr/bin | wc -l) entries"
    printf '  %-20s %10s %9s %9s\n' command "median ms" "user ms" "sys ms"
    for label in ls_l vdirrun; do
      printf '  %-20s %10s %9s %9s\n' "$label" "$(ms "$(get "$label" 2)")" "$(ms "$(get "$label" 7)")" \
        "$(ms "$(get "$label" 8)")"
    done
    r=$(ratio "$(get vdirrun 2)" "$(get ls_l 2)")
    printf '  %-34s %8s %8s  %s\n' "vdirrun C:\\USR\\BIN / ls -l /usr/bin" "$r" "<= 0.8" "$(verdict "$r" 0.8)"
  } >> "$results"
fi

[ -x "$build/bin/vrep" ] && { sh "$(dirname "$0")/vrep.sh" "$build" || echo "(bench/vrep.sh failed: see $bench_dir/vrep.log)" >> "$results"; }
BENCH_DIR=$bench_dir BENCH_RUNS=$runs sh "$(dirname "$0")/vglobal.sh" "$build" >> "$results" || echo "(vglobal.sh failed)" >> "$results"
cat "$results"
