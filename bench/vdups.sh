#!/bin/sh
# VDUPS against two find | sort pipelines on one tree, side by side:
#
#   sh bench/vdups.sh BUILD_DIR TREE NAME FILES
#
# run.sh calls it for each benchmark tree (NAME its name in the table, FILES
# its number of files).
#
# - locations: find TREE -type f -printf '%f\t%h\t%s\t%T@\n' | sort | awk,
#   the awk listing every name found in two or more directories with its
#   directories, sizes and times: what VDUPS lists;
# - names: find TREE -type f -printf '%f\n' | sort | uniq -d, the repeated
#   names alone (no stat), which does less.
# Both sort in the C locale (byte order, as VDUPS orders its names).
set -eu
. "$(dirname "$0")/lib.sh"
bench_start "${1:-}" vdups
tree=$(cd "${2:?usage: vdups.sh BUILD_DIR TREE NAME FILES}" && pwd)
name=${3:?}
files=${4:?}
vdups=$build/bin/vdups
if [ ! -x "$vdups" ]; then
  bench_note "(vdups not built: $vdups missing)"
  bench_finish
  exit 0
fi

# A group's lines are kept until its name changes, then printed when the name
# was found more than once.
locations_awk='$1 != name { if (count > 1) { print name; for (i = 1; i <= count; i++) print line[i] } name = $1; count = 0 }
{ line[++count] = "    " $2 "\t" $3 "\t" $4 }
END { if (count > 1) { print name; for (i = 1; i <= count; i++) print line[i] } }'

# One run of each for the counts (and as a first warm-up).
out=$bench_dir/vdups-screen.txt
(cd "$tree" && VDRIVES="C=$tree" "$vdups" < /dev/null > "$out" 2>> "$log") || echo "vdups ended with $?" >> "$log"
vdups_names=$(tr -d ',' < "$out" | awk -F: '/Number of filenames duplicated/ { gsub(/ /, "", $2); print $2 }')
vdups_files=$(tr -d ',' < "$out" | awk -F: '/Total number of files counted/ { gsub(/ /, "", $2); print $2 }')
pipeline_names=$(find "$tree" -type f -printf '%f\n' | LC_ALL=C sort | uniq -d | wc -l)

# Peak memory of an empty tree: what the program takes before its table.
empty=$(mktemp -d)
empty_rss=$(cd "$empty" && VDRIVES="C=$empty" "$tools/interleave" --warmup 0 --runs 3 \
  empty "exec '$vdups' < /dev/null > /dev/null" | awk '$1 == "empty" { print $5 }')
rmdir "$empty"

bench_time "vdups-$name" \
  vdups "cd '$tree' && VDRIVES='C=$tree' exec '$vdups'" \
  pipeline_locations "find '$tree' -type f -printf '%f\t%h\t%s\t%T@\n' | LC_ALL=C sort | awk -F '\t' '$locations_awk'" \
  pipeline_names "find '$tree' -type f -printf '%f\n' | LC_ALL=C sort | uniq -d"

# The program's column also gives its peak resident size per file, in all
# (the table's bound: 48 bytes a file on the tree of 1,000,000 files).
per_file=$(awk -v rss="$(bench_get vdups 5)" -v n="$files" 'BEGIN { printf "%.1f", rss * 1024 / n }')
bench_row "$name" "vdups, $per_file B/file" vdups "find|sort|awk, locations" pipeline_locations 0.35
bench_row "$name" "vdups, $per_file B/file" vdups "find|sort|uniq -d, names" pipeline_names 1.3
bench_note "$name: vdups counted $vdups_files files, $vdups_names names duplicated" \
  "(find sees $pipeline_names repeated host names, case kept)"
awk -v name="$name" -v rss="$(bench_get vdups 5)" -v base="$empty_rss" -v n="$files" 'BEGIN {
  printf "  %s: vdups peak memory %d KB (%d KB with an empty tree): %.1f bytes per file in all, %.1f for the table\n",
    name, rss, base, rss * 1024 / n, (rss - base) * 1024 / n
  # The bound on the tree of 1,000,000 files.
  if (name == "1m") printf "  %s: vdups %.1f bytes per file (goal <= 48: %s)\n", name, rss * 1024 / n,
    rss * 1024 / n <= 48 ? "met" : "MISSED" }' >> "$notes"
bench_finish
