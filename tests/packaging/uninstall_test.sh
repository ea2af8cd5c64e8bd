#!/bin/sh
# `make uninstall PREFIX=...` takes away what `make install PREFIX=...` laid
# down there and nothing else: the programs, their links and the manual
# pages go, a configuration file the user changed stays (as `dpkg -r` leaves
# it), another program's files are left, and an install under another
# prefix is untouched.
#
#   sh uninstall_test.sh BUILD_DIR
set -eu
build=$(cd "${1:?usage: uninstall_test.sh BUILD_DIR}" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$build/uninstall-test
rm -rf "$work"
mkdir -p "$work"

fail() {
  echo "FAILED: $*"
  exit 1
}

# DESTDIR holds everything, what a package build lays down under /etc too.
root=$work/root
install_into() {
  DESTDIR=$root cmake --install "$build" --prefix "$1" >"$work/install.log" 2>&1 ||
    fail "cmake --install --prefix $1: $(tail -5 "$work/install.log")"
  # A package build leaves the default configuration to the package; make
  # install puts it beside the programs.
  [ -f "$root$1/lib/vantorelware/vtools.cfg" ] || cp "$build/vtools.cfg" "$root$1/lib/vantorelware/vtools.cfg"
}
uninstall() {
  DESTDIR=$root cmake -DPREFIX="$1" -DBUILD="$build" -P "$source/packaging/uninstall.cmake" >"$work/uninstall.log" 2>&1 ||
    fail "uninstall of $1: $(cat "$work/uninstall.log")"
}
# Every file and link under a prefix, and its content.
contents() {
  [ -d "$root$1" ] || return 0
  (cd "$root$1" && find . ! -type d -printf '%p %l %m\n' | sort && find . -type f -exec cksum {} + | sort)
}
left() { [ -d "$root$1" ] && (cd "$root$1" && find . ! -type d | sort | tr '\n' ' '); }

install_into /one
install_into /two
for path in lib/vantorelware/vfind bin/vfind bin/vantorelware-setup share/man/man1/vfind.1 share/man/man7/vantorelware.7; do
  [ -e "$root/one/$path" ] || fail "the install laid down no $path"
done
# Another program's command and page beside the suite's, and the user's
# settings.
echo "mine" >"$root/one/bin/mytool"
echo "mine" >"$root/one/share/man/man1/mytool.1"
printf 'MONO=YES\r\n' >"$root/one/lib/vantorelware/vtools.cfg"
two_before=$(contents /two)

uninstall /one
[ "$(left /one)" = "./bin/mytool ./lib/vantorelware/vtools.cfg ./share/man/man1/mytool.1 " ] ||
  fail "after uninstalling /one: $(left /one)"
[ "$(cat "$root/one/lib/vantorelware/vtools.cfg")" = "$(printf 'MONO=YES\r')" ] || fail "the user's configuration changed"
grep -q "Kept: $root/one/lib/vantorelware/vtools.cfg" "$work/uninstall.log" ||
  fail "the kept configuration is not named: $(cat "$work/uninstall.log")"
[ "$(contents /two)" = "$two_before" ] || fail "uninstalling /one changed /two"

# The default configuration goes with the programs, and the suite directory
# with it; a second uninstall finds nothing to do.
uninstall /two
[ -z "$(left /two)" ] || fail "after uninstalling /two: $(left /two)"
[ ! -e "$root/two/lib/vantorelware" ] || fail "the empty suite directory is left"
uninstall /two
rm -rf "$work"
echo "PASSED: uninstall took away what install laid down, and left the user's configuration"
