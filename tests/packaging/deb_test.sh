#!/bin/sh
# The Debian package installs, runs through its links in /usr/bin, and
# removes cleanly: after `dpkg -r` only the configuration file the user
# changed is left, after `dpkg -P` nothing.
#
#   sh deb_test.sh BUILD_DIR     (a build configured with -DVT_PACKAGE=ON)
# Exits 77 (skipped) where packages cannot be installed here.
set -eu
build=$(cd "${1:?usage: deb_test.sh BUILD_DIR}" && pwd)

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*"
  exit 1
}

[ "$(id -u)" = 0 ] || skip "installing a package needs root"
command -v dpkg >/dev/null 2>&1 && command -v cpack >/dev/null 2>&1 || skip "dpkg or cpack missing"
[ -f "$build/CPackConfig.cmake" ] || skip "$build is not configured with -DVT_PACKAGE=ON"
if dpkg-query -W -f='${Status}' vantorelware 2>/dev/null | grep -q installed; then
  skip "vantorelware is already installed on this machine; not touching it"
fi

work=$(mktemp -d /tmp/vt-deb.XXXXXX)
installed=no
cleanup() {
  [ "$installed" = yes ] && dpkg -P vantorelware >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || fail "cpack: $(tail -5 "$work/cpack.log")"
deb=$(find "$work/package" -maxdepth 1 -name 'vantorelware_*.deb' | head -1)
[ -n "$deb" ] || fail "no package was made"

depends=$(dpkg-deb -f "$deb" Depends)
[ "$depends" = "libc6, libstdc++6" ] || fail "Depends is '$depends'"

dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || fail "dpkg -i: $(tail -5 "$work/dpkg.log")"
installed=yes

[ -f /usr/share/man/man1/vfind.1 ] && [ -f /usr/share/man/man7/vantorelware.7 ] || fail "the manual pages are not installed"

# Every program is linked from /usr/bin; setup under a name of its own.
for program in vfind vdirrun; do
  [ -x "/usr/bin/$program" ] || fail "/usr/bin/$program is missing"
done
if [ -e /usr/lib/vantorelware/setup ]; then
  [ -x /usr/bin/vantorelware-setup ] || fail "/usr/bin/vantorelware-setup is missing"
  [ ! -e /usr/bin/setup ] || [ "$(readlink /usr/bin/setup)" != ../lib/vantorelware/setup ] || fail "setup claimed /usr/bin/setup"
fi

# The profile snippet points VTOOLS at the suite's file, and leaves a
# user's own alone.
vtools=$(env -u VTOOLS sh -c '. /etc/profile.d/vantorelware.sh; echo "$VTOOLS"')
[ "$vtools" = /usr/lib/vantorelware/vtools.cfg ] || fail "the profile gives VTOOLS=$vtools"
own=$(VTOOLS=/home/x.cfg sh -c '. /etc/profile.d/vantorelware.sh; echo "$VTOOLS"')
[ "$own" = /home/x.cfg ] || fail "the profile replaced the user's VTOOLS with $own"

mkdir -p "$work/tree/sub"
echo x > "$work/tree/sub/found.txt"
output=$(cd "$work/tree" && VTOOLS=$vtools VDRIVES="C=/" VPRINTER=/dev/null /usr/bin/vfind '*.TXT' /N </dev/null) ||
  fail "vfind through /usr/bin ended with $?"
printf '%s\n' "$output" | grep -q "FOUND.TXT" || fail "vfind through /usr/bin did not find FOUND.TXT: $output"

if [ -e /usr/bin/vshell ]; then
  # The menu lists the suite's programs, found beside the configuration file;
  # starting one writes out the menu rows in line mode (leaving clears them).
  menu=$(cd "$work/tree" && printf '\rX\r\033\033' | VTOOLS=$vtools VDRIVES="C=/" VPRINTER=/dev/null /usr/bin/vshell 2>&1) ||
    fail "vshell through /usr/bin ended with $?: $menu"
  printf '%s\n' "$menu" | grep -q "VFIND.EXE" || fail "the installed menu does not list VFIND.EXE: $menu"
fi

# What the user wrote survives removal; everything else goes.
printf 'MONO=YES\r\n' > /usr/lib/vantorelware/vtools.cfg
dpkg -r vantorelware >"$work/dpkg.log" 2>&1 || fail "dpkg -r: $(tail -5 "$work/dpkg.log")"
left=$( (find /usr/lib/vantorelware; find /usr/bin -lname '*vantorelware*') 2>/dev/null | sort | tr '\n' ' ')
[ "$left" = "/usr/lib/vantorelware /usr/lib/vantorelware/vtools.cfg " ] || fail "after dpkg -r: $left"
[ "$(cat /usr/lib/vantorelware/vtools.cfg)" = "$(printf 'MONO=YES\r')" ] || fail "the user's configuration changed"

dpkg -P vantorelware >"$work/dpkg.log" 2>&1 || fail "dpkg -P: $(tail -5 "$work/dpkg.log")"
installed=no
[ ! -e /usr/lib/vantorelware ] || fail "/usr/lib/vantorelware is left after purge"
[ ! -e /etc/profile.d/vantorelware.sh ] || fail "the profile snippet is left after purge"
[ ! -e /usr/share/man/man1/vfind.1 ] || fail "a manual page is left after purge"
echo "PASSED: installed, ran through /usr/bin, removed cleanly"
