#!/bin/sh
# VDELBUT against find -delete over one directory of 100,000 files, 10,000 of
# which match the mask kept (*.TXT). Every run, warm-up included, gets a
# fresh copy of the directory, made before its timing starts.
#
#   sh bench/vdelbut.sh BUILD_DIR
set -eu
. "$(dirname "$0")/lib.sh"
bench_start "${1:-}" vdelbut
vdelbut=$build/bin/vdelbut
if [ ! -x "$vdelbut" ]; then
  bench_note "(vdelbut not built: $vdelbut missing)"
  bench_finish
  exit 0
fi

# Plain upper-case 8.3 names, so that the DOS mask *.TXT and find's
# -name '*.TXT' pick the same files.
master=$bench_dir/tree-delete100k
if [ ! -f "$master.stamp" ]; then
  rm -rf "$master"
  mkdir -p "$master"
  (cd "$master" && awk 'BEGIN { for (i = 1; i <= 100000; i++) printf "F%06d.%s\n", i, (i % 10 == 0 ? "TXT" : "DAT") }' |
    xargs touch)
  touch "$master.stamp"
fi
ours=$bench_dir/delete-vdelbut
peer=$bench_dir/delete-find
fresh() {
  echo "rm -rf '$1' && cp -r '$master' '$1'"
}

bench_time vdelbut \
  --setup vdelbut "$(fresh "$ours")" \
  --setup find_delete "$(fresh "$peer")" \
  vdelbut "cd '$ours' && VDRIVES='C=$ours' exec '$vdelbut' '*.TXT' /N" \
  find_delete "exec find '$peer' -mindepth 1 -maxdepth 1 ! -name '*.TXT' -delete"

bench_row "flat 100k" "vdelbut '*.TXT' /N" vdelbut "find -maxdepth 1 ! -name '*.TXT' -delete" find_delete 1.15
bench_note "flat 100k: files left after the last run: vdelbut $(find "$ours" -mindepth 1 | wc -l), find" \
  "$(find "$peer" -mindepth 1 | wc -l) (10,000 expected)"
rm -rf "$ours" "$peer"
bench_finish
