#!/bin/sh
# Laying out the suite again (a second `make run`) while a program of the
# suite still runs from it: every program is replaced, none is written over
# in place, and the one running goes on undisturbed.
#
# Then `make run </dev/null | cat` on the real build: the menu has no
# terminal, says so on standard error and the run fails.
#
#   sh suite_layout_test.sh WORK_DIR BUILD_DIR
set -eu
source=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:?usage: suite_layout_test.sh WORK_DIR BUILD_DIR}/suite-layout-test
build=$(cd "${2:?usage: suite_layout_test.sh WORK_DIR BUILD_DIR}" && pwd)
rm -rf "$work"
mkdir -p "$work/build/bin"

fail() {
  echo "FAILED: $*"
  exit 1
}

# A build whose menu shell is a real executable that stays running (the
# kernel refuses writes to a running executable, not to a script).
sleeper=$(command -v sleep)
cp "$sleeper" "$work/build/bin/vshell"
printf '#!/bin/sh\necho first\n' >"$work/build/bin/vfind"
chmod 755 "$work/build/bin/vfind"
sh "$source/scripts/make-suite.sh" "$work/build" "$work/suite" >/dev/null || fail "the first layout"

"$work/suite/vshell" 300 &
running=$!
# The running copy is the one laid out: wait until the kernel maps it.
for attempt in $(seq 1 200); do
  [ "$(readlink "/proc/$running/exe" 2>/dev/null)" = "$work/suite/vshell" ] && break
  sleep 0.05
done

printf '#!/bin/sh\necho second\n' >"$work/build/bin/vfind"
cp "$sleeper" "$work/build/bin/vshell.new" && mv "$work/build/bin/vshell.new" "$work/build/bin/vshell"
status=0
output=$(sh "$source/scripts/make-suite.sh" "$work/build" "$work/suite" 2>&1) || status=$?
kill -0 "$running" 2>/dev/null || fail "the running shell was disturbed"
kill "$running"
wait "$running" 2>/dev/null || true
[ "$status" -eq 0 ] || fail "the second layout ended with $status: $output"
[ "$("$work/suite/vfind")" = second ] || fail "suite/vfind was not replaced"
cmp -s "$sleeper" "$work/suite/vshell" || fail "suite/vshell is not the build's"
[ -x "$work/suite/vshell" ] || fail "suite/vshell is not executable"
leftovers=$(ls -A "$work/suite" | grep -v -x -e vshell -e vfind -e vtools.cfg || true)
[ -z "$leftovers" ] || fail "files left beside the programs: $leftovers"

mkdir "$work/real"
(cd "$work/real" && { ended=0; sh "$source/scripts/run-shell.sh" "$build" </dev/null 2>"$work/real/err" || ended=$?; echo "$ended" >"$work/real/status"; } | cat >"$work/real/out")
[ "$(cat "$work/real/status")" = 1 ] || fail "make run without a terminal ended with $(cat "$work/real/status"): $(cat "$work/real/err")"
grep -q "VSHELL is a full-screen menu and needs a terminal: its standard output is not one." "$work/real/err" ||
  fail "make run without a terminal says: $(cat "$work/real/err")"
[ ! -s "$work/real/out" ] || fail "make run without a terminal wrote: $(cat "$work/real/out")"
rm -rf "$work"
