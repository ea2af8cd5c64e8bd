# Shared by bench/run.sh and the pieces it calls (vfind.sh, vdups.sh, ...):
# sourced, never run. A piece times its commands with bench_time and adds one
# line per comparison with bench_row; run.sh prints all of them as one table
# at the end (bench_table). A piece run on its own prints its own rows.
#
# Environment shared with the pieces: BENCH_DIR (default /tmp/vt-bench),
# BENCH_RUNS (default 5), and, set by run.sh, BENCH_ROWS (the file of rows),
# BENCH_NOTES (the file of checks shown under the table), BENCH_LOG (the error
# output of the runs) and BENCH_PROGRESS (the step shown in the progress line).

# bench_start BUILD_DIR PIECE: the paths every piece uses.
bench_start() {
  build=$(cd "${1:?usage: $2.sh BUILD_DIR ...}" && pwd)
  bench_piece=$2
  tools=$build/bench
  interleave=$tools/interleave
  bench_dir=${BENCH_DIR:-/tmp/vt-bench}
  runs=${BENCH_RUNS:-5}
  mkdir -p "$bench_dir"
  bench_dir=$(cd "$bench_dir" && pwd)
  if [ ! -x "$interleave" ]; then
    echo "$bench_piece.sh: $interleave missing; configure with -DVT_BENCH=ON and build" >&2
    exit 1
  fi
  if [ -n "${BENCH_ROWS:-}" ]; then
    standalone=no
    rows=$BENCH_ROWS
    notes=${BENCH_NOTES:-/dev/null}
    log=${BENCH_LOG:-$bench_dir/run.log}
  else
    standalone=yes
    rows=$bench_dir/rows-$bench_piece.txt
    notes=$bench_dir/notes-$bench_piece.txt
    log=$bench_dir/$bench_piece.log
    : > "$rows"
    : > "$notes"
    : > "$log"
  fi
}

# bench_time NAME [--setup LABEL COMMAND ...] LABEL COMMAND ...: the commands
# side by side (bench/interleave.cpp); the result lines are kept in $timings
# and in BENCH_DIR/timings-NAME.txt.
bench_time() {
  bench_timed=$1
  shift
  timings=$("$interleave" --warmup 1 --runs "$runs" --log "$log" --progress "${BENCH_PROGRESS:-}$bench_timed" "$@")
  printf '%s\n' "$timings" > "$bench_dir/timings-$(printf '%s' "$bench_timed" | tr -c 'A-Za-z0-9_.-' '-').txt"
}

# Field C of the result line of LABEL in $timings: 2 median ns, 3 min, 4 max,
# 5 peak resident KB, 6 failed runs, 7 user ns, 8 system ns.
bench_get() {
  printf '%s\n' "$timings" | awk -v l="$1" -v c="$2" '$1 == l { print $c }'
}

# bench_row GROUP OURS_TEXT OURS_LABEL PEER_TEXT PEER_LABEL TARGET: one line
# of the table, the command labelled OURS_LABEL against PEER_LABEL, both of
# the last bench_time; TARGET is the largest ratio wanted ("-" for none).
bench_row() {
  ours_ns=$(bench_get "$3" 2)
  peer_ns=$(bench_get "$5" 2)
  failed=""
  if [ -z "$ours_ns" ] || [ -z "$peer_ns" ]; then
    failed="not run"
  elif [ "$(bench_get "$3" 6)" != 0 ] || [ "$(bench_get "$5" 6)" != 0 ]; then
    failed="runs failed (see $log)"
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$4" "${ours_ns:-0}" "${peer_ns:-0}" \
    "$(bench_get "$3" 5)" "$(bench_get "$5" 5)" "$6" "$failed" >> "$rows"
}

# bench_note TEXT: a line under the table (the counts that show both sides of
# a comparison did the same work).
bench_note() {
  printf '  %s\n' "$*" >> "$notes"
}

# bench_table ROWS: the one table. Ratio = our median / the peer's median.
bench_table() {
  awk -F '\t' '
    function ms(ns) { return sprintf("%.1f", ns / 1e6) }
    BEGIN {
      printf "  %-10s %-26s %-41s %9s %9s %6s %-14s %8s %8s\n", "tree", "program", "peer", "ms", "peer ms",
        "ratio", "target", "KB", "peer KB"
    }
    {
      if ($9 != "") { ratio = "-"; verdict = $9 }
      else if ($5 + 0 <= 0) { ratio = "-"; verdict = "" }
      else {
        r = $4 / $5
        ratio = sprintf("%.2f", r)
        verdict = $8 == "-" ? "" : (r <= $8 + 0 ? "met" : "MISSED")
      }
      target = $8 == "-" ? "" : "<= " $8 " " verdict
      if ($8 == "-" && $9 != "") target = $9
      printf "  %-10s %-26s %-41s %9s %9s %6s %-14s %8s %8s\n", $1, $2, $3, ms($4), ms($5), ratio, target, $6, $7
    }' "$1"
}

# bench_finish: a piece run on its own prints its rows and notes.
bench_finish() {
  [ "$standalone" = yes ] || return 0
  bench_table "$rows"
  [ -s "$notes" ] && { echo; cat "$notes"; }
  return 0
}
