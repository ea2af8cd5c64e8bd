#!/bin/sh
# Runs every fuzz target of a build made with -DVT_FUZZ=ON for FUZZ_SECONDS
# (default 60) each, from seeds taken from the test tables, and prints one
# line a target: executions and findings. Exits 1 when anything was found;
# the input that found it is in BUILD/fuzz/artifacts/TARGET/.
#   sh scripts/run-fuzz.sh BUILD_DIR
set -eu
build=$(cd "${1:?usage: run-fuzz.sh BUILD_DIR}" && pwd)
seconds=${FUZZ_SECONDS:-60}
targets="setting_lines switches split_path dos_names mask format_thousands key_decoder match_mask vask_tail
command_tail_switches"

# seed TARGET NAME BYTES...: one seed file, printf-style bytes.
seed() {
  dir=$build/fuzz/corpus/$1
  mkdir -p "$dir"
  name=$2
  shift 2
  # shellcheck disable=SC2059
  printf "$@" > "$dir/seed-$name"
}
seed setting_lines mono 'MONO=NO\r\nNON_STOP=YES\r\n'
seed setting_lines report 'R=C:\\OUT.TXT\r\nE=C:\\TMP\r\nX\r\n'
seed setting_lines bad ' Print=YES\r\n# comment\r\n'
seed switches toggles '/N\0/S\0/A\0/Z'
seed switches values '/R=C:\\X.TXT\0/E=\\TMP\0+R\0-H'
seed switches bad '/K\0+Q'
seed split_path mask 'C:\\DOS\\*.COM'
seed split_path relative 'SUB\\X.TXT'
seed split_path drive 'D:'
seed split_path bad 'AB:X'
seed dos_names long 'Long file name.txt\0\0readme long.doc\0\0readme long.txt\0\0vfind\0\2'
seed dos_names accents '\303\251\303\251\303\251\303\251\303\251\303\251\303\251\303\251\303\251\0\2data.\0\0data\0\0.bashrc\0\0'
seed mask star 'X.TXT\0*.*'
seed mask question 'XY.TXT\0?.TXT'
seed match_mask keep "README\0README.*"
seed match_mask long "ABCDEFGH.TXT\0ABCDEFGHI.TXT"
seed vask_tail yes_no '"Continue?"\0Y,N'
seed vask_tail ten 'Pick\0A,B,C,D,E,F,G,H,I,J'
seed command_tail_switches command '"ls -l"\0/N'
seed command_tail_switches words '/N/Z\0"echo x"\0/S'
seed mask cut 'ABCDEFGH.TXT\0ABCDEFGHI.TXT'
seed format_thousands big '\377\377\377\377\377\377\377\177\013'
seed format_thousands small '\322\004\000\000\000\000\000\000\007'
seed key_decoder arrows '\033[A\033OB\033[1;5A\033[3~'
seed key_decoder plain 'aZ1\r\n\177\033x'
seed key_decoder console '\033[[A\033[15~'

failed=0
printf '%-24s %14s  %s\n' target executions findings
for target in $targets; do
  binary=$build/fuzz/fuzz_$target
  [ -x "$binary" ] || { echo "run-fuzz.sh: $binary missing" >&2; exit 1; }
  corpus=$build/fuzz/corpus/$target
  artifacts=$build/fuzz/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  log=$build/fuzz/$target.log
  status=0
  "$binary" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" \
    -close_fd_mask=1 "$corpus" >"$log" 2>&1 || status=$?
  executions=$(awk '/stat::number_of_executed_units/ { print $2 }' "$log" | tail -1)
  findings=$(find "$artifacts" -type f | wc -l)
  if [ "$status" != 0 ] || [ "$findings" != 0 ]; then
    failed=1
    printf '%-24s %14s  %s (see %s)\n' "$target" "${executions:-?}" "$findings" "$log"
  else
    printf '%-24s %14s  %s\n' "$target" "${executions:-?}" 0
  fi
done
exit $failed
