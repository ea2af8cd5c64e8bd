#!/bin/sh
# Every manual page renders with groff and man without a single warning, and
# every program has one.
#   sh man_pages_test.sh MAN_DIR
set -eu
dir=${1:?usage: man_pages_test.sh MAN_DIR}
status=0
for program in vdirrun vfind vdelbut vflag vdups vrep vglobal vask vshell setup; do
  [ -f "$dir/$program.1" ] || { echo "FAILED: $program.1 is missing"; status=1; }
done
[ -f "$dir/vantorelware.7" ] || { echo "FAILED: vantorelware.7 is missing"; status=1; }
for page in "$dir"/*.1 "$dir"/*.7; do
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1 || echo "groff failed")
  if [ -n "$warnings" ]; then
    echo "FAILED: $page: $warnings"
    status=1
  fi
  if command -v man >/dev/null 2>&1; then
    text=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 | col -b 2>/dev/null || true)
    printf '%s\n' "$text" | grep -q '^NAME' || { echo "FAILED: man -l $page shows no NAME"; status=1; }
    if printf '%s\n' "$text" | grep -q 'warning:'; then
      echo "FAILED: man -l $page: $(printf '%s\n' "$text" | grep 'warning:')"
      status=1
    fi
  fi
done
[ "$status" = 0 ] && echo "PASSED: every page renders without a warning"
exit $status
