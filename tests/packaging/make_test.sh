#!/bin/sh
# The front door on a fresh machine: every Makefile target that builds first
# installs what it needs; a build directory keeps the generator it was made
# with, so any number of runs in any order works; the packages are installed
# without their recommendations.
#
#   sh make_test.sh WORK_DIR
set -eu
source=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:?usage: make_test.sh WORK_DIR}/make-test
rm -rf "$work"
mkdir -p "$work"

fail() {
  echo "FAILED: $*"
  exit 1
}

# 1. Each target installs its packages before it runs cmake.
for target in run build install uninstall test sanitize deb; do
  commands=$(make -s -n -C "$source" "$target" BUILD="$work/b" TESTBUILD="$work/t" 2>&1) ||
    fail "make -n $target: $commands"
  first_install=$(printf '%s\n' "$commands" | grep -n 'install-deps.sh' | head -1 | cut -d: -f1)
  first_cmake=$(printf '%s\n' "$commands" | grep -n 'cmake\|configure.sh\|build-deb.sh' | head -1 | cut -d: -f1)
  [ -n "$first_install" ] && [ "$first_install" -lt "${first_cmake:-999}" ] ||
    fail "make $target does not install its packages before building:
$commands"
done

# The prefix given to uninstall is the one it takes things away from.
commands=$(make -s -n -C "$source" uninstall PREFIX=/some/prefix BUILD="$work/b" 2>&1)
case "$commands" in *'-DPREFIX="/some/prefix"'*) ;; *) fail "make uninstall PREFIX=/some/prefix runs: $commands" ;; esac

# 2. The generator: a directory made before Ninja was there (Unix Makefiles)
# is configured again as it is; a new one gets Ninja.
command -v cmake >/dev/null 2>&1 || fail "cmake is missing"
cmake -S "$source" -B "$work/older" -G "Unix Makefiles" >"$work/cmake.log" 2>&1 || fail "cmake: $(tail -5 "$work/cmake.log")"
for run in first second; do
  sh "$source/scripts/configure.sh" "$work/older" -DCMAKE_BUILD_TYPE=Release >"$work/cmake.log" 2>&1 ||
    fail "the $run configure of a Unix Makefiles directory: $(tail -5 "$work/cmake.log")"
done
grep -q '^CMAKE_GENERATOR:INTERNAL=Unix Makefiles$' "$work/older/CMakeCache.txt" || fail "the older directory changed its generator"
if command -v ninja >/dev/null 2>&1; then
  for run in first second; do
    sh "$source/scripts/configure.sh" "$work/new" -DCMAKE_BUILD_TYPE=Release >"$work/cmake.log" 2>&1 ||
      fail "the $run configure of a new directory: $(tail -5 "$work/cmake.log")"
  done
  grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$work/new/CMakeCache.txt" || fail "a new directory is not made with Ninja"
fi

# 3. install-deps.sh on a machine that has nothing: apt-get is asked for the
# packages without their recommendations, and never for a metapackage the
# tests do not use.
mkdir -p "$work/stubs"
cat >"$work/stubs/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat >"$work/stubs/apt-get" <<STUB
#!/bin/sh
echo "\$*" >>"$work/apt-get.log"
STUB
cat >"$work/stubs/id" <<'STUB'
#!/bin/sh
echo 0
STUB
chmod +x "$work/stubs/"*
for profile in build test deb; do
  : >"$work/apt-get.log"
  PATH="$work/stubs:$PATH" sh "$source/scripts/install-deps.sh" "$profile" >/dev/null ||
    fail "install-deps.sh $profile ended with $?"
  install=$(grep '^install ' "$work/apt-get.log" || true)
  [ -n "$install" ] || fail "install-deps.sh $profile installed nothing: $(cat "$work/apt-get.log")"
  case " $install " in
    *" --no-install-recommends "*) ;;
    *) fail "install-deps.sh $profile installs recommendations too: apt-get $install" ;;
  esac
  # The cups metapackage comes with the PDF backend; naming it pulls nothing
  # the tests need.
  for unwanted in cups colord polkitd; do
    case " $install " in *" $unwanted "*) fail "install-deps.sh $profile names $unwanted" ;; esac
  done
done

# 4. A user who is not root and has no sudo is told the command to run as
# root, and nothing claims to be installing.
cat >"$work/stubs/id" <<'STUB'
#!/bin/sh
echo 1000
STUB
mkdir -p "$work/tools"
ln -s "$(command -v grep)" "$work/tools/grep"
shell=$(command -v sh)
status=0
said=$(PATH="$work/stubs:$work/tools" "$shell" "$source/scripts/install-deps.sh" build 2>"$work/stderr") || status=$?
[ "$status" = 1 ] || fail "install-deps.sh without root or sudo ended with $status"
case "$said" in *Installing*) fail "install-deps.sh without root or sudo says: $said" ;; esac
grep -q '^Missing packages. Run as root: apt-get update && apt-get install .*--no-install-recommends g++ cmake ninja-build$' \
  "$work/stderr" || fail "install-deps.sh without root or sudo says on stderr: $(cat "$work/stderr")"

# 5. A package on hold is installed all the same: nothing to install, and
# nothing said.
cat >"$work/stubs/dpkg-query" <<'STUB'
#!/bin/sh
case "$*" in *'${db:Status-Status}'*) echo installed ;; *) echo "hold ok installed" ;; esac
STUB
cat >"$work/stubs/id" <<'STUB'
#!/bin/sh
echo 0
STUB
: >"$work/apt-get.log"
said=$(PATH="$work/stubs:$PATH" sh "$source/scripts/install-deps.sh" build 2>&1) ||
  fail "install-deps.sh with every package on hold ended with $?: $said"
[ -z "$said" ] && [ ! -s "$work/apt-get.log" ] ||
  fail "install-deps.sh with every package on hold says: $said; apt-get $(cat "$work/apt-get.log")"
rm -rf "$work"
echo "PASSED: every target installs first; generators kept; no recommendations; nothing claimed or installed in vain"
