#!/bin/sh
# VDUPS against two find | sort pipelines on one tree, side by side:
#
#   sh bench/vdups.sh BUILD_DIR TREE FILES RUNS RESULTS LOG
#
# run.sh calls it for each benchmark tree; the table is appended to RESULTS.
#
# - locations: find TREE -type f -printf '%f\t%h\t%s\t%T@\n' | sort | awk,
#   the awk listing every name found in two or more directories with its
#   directories, sizes and times: what VDUPS lists;
# - names: find TREE -type f -printf '%f\n' | sort | uniq -d, the repeated
#   names alone (no stat), which does less.
# Both sort in the C locale (byte order, as VDUPS orders its names).
set -eu

build=${1:?usage: vdups.sh BUILD_DIR TREE FILES RUNS RESULTS LOG}
tree=${2:?}
files=${3:?}
runs=${4:?}
results=${5:?}
log=${6:?}
tools=$build/bench
vdups=$build/bin/vdups
if [ ! -x "$vdups" ]; then
  echo "(vdups not built: $vdups missing)" >> "$results"
  exit 0
fi

# A group's lines are kept until its name changes, then printed when the name
# was found more than once.
locations_awk='$1 != name { if (count > 1) { print name; for (i = 1; i <= count; i++) print line[i] } name = $1; count = 0 }
{ line[++count] = "    " $2 "\t" $3 "\t" $4 }
END { if (count > 1) { print name; for (i = 1; i <= count; i++) print line[i] } }'

# One run of each for the counts (and as a first warm-up).
out=$(dirname "$results")/vdups-screen.txt
(cd "$tree" && VDRIVES="C=$tree" "$vdups" < /dev/null > "$out" 2>> "$log") || echo "vdups ended with $?" >> "$log"
vdups_names=$(tr -d ',' < "$out" | awk -F: '/Number of filenames duplicated/ { gsub(/ /, "", $2); print $2 }')
vdups_files=$(tr -d ',' < "$out" | awk -F: '/Total number of files counted/ { gsub(/ /, "", $2); print $2 }')
pipeline_names=$(find "$tree" -type f -printf '%f\n' | LC_ALL=C sort | uniq -d | wc -l)

# Peak memory of an empty tree: what the program takes before its table.
empty=$(mktemp -d)
empty_rss=$(cd "$empty" && VDRIVES="C=$empty" "$tools/interleave" --warmup 0 --runs 3 \
  empty "exec '$vdups' < /dev/null > /dev/null" | awk '$1 == "empty" { print $5 }')
rmdir "$empty"

timings=$("$tools/interleave" --warmup 1 --runs "$runs" --log "$log" \
  vdups "cd '$tree' && VDRIVES='C=$tree' exec '$vdups'" \
  pipeline_locations "find '$tree' -type f -printf '%f\t%h\t%s\t%T@\n' | LC_ALL=C sort | awk -F '\t' '$locations_awk'" \
  pipeline_names "find '$tree' -type f -printf '%f\n' | LC_ALL=C sort | uniq -d")

get() { printf '%s\n' "$timings" | awk -v l="$1" -v c="$2" '$1 == l { print $c }'; }
ms() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { if (r == "-") print "n/a"; else if (r + 0 <= t + 0) print "met"; else print "MISSED" }'; }

{
  echo
  echo "VDUPS on $tree ($files files): $vdups_files files counted, $vdups_names names duplicated" \
    "(find sees $pipeline_names repeated host names, case kept)"
  printf '  %-20s %10s %10s %10s %9s %9s %11s\n' command "median ms" "min ms" "max ms" "user ms" "sys ms" \
    "max RSS KB"
  for label in vdups pipeline_locations pipeline_names; do
    printf '  %-20s %10s %10s %10s %9s %9s %11s\n' "$label" "$(ms "$(get $label 2)")" "$(ms "$(get $label 3)")" \
      "$(ms "$(get $label 4)")" "$(ms "$(get $label 7)")" "$(ms "$(get $label 8)")" "$(get $label 5)"
  done
  r1=$(ratio "$(get vdups 2)" "$(get pipeline_locations 2)")
  r2=$(ratio "$(get vdups 2)" "$(get pipeline_names 2)")
  printf '  %-34s %8s %8s  %s\n' "vdups / find|sort|awk locations" "$r1" "<= 0.3" "$(verdict "$r1" 0.3)"
  printf '  %-34s %8s %8s  %s\n' "vdups / find|sort|uniq -d names" "$r2" "<= 1.0" "$(verdict "$r2" 1.0)"
  rss=$(get vdups 5)
  awk -v rss="$rss" -v base="$empty_rss" -v n="$files" 'BEGIN {
    printf "  vdups peak memory %d KB (%d KB with an empty tree): %.1f bytes per file in all, %.1f for the table\n",
      rss, base, rss * 1024 / n, (rss - base) * 1024 / n }'
} >> "$results"
