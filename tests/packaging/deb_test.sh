#!/bin/sh
# The Debian package, built as Debian's tools build it (scripts/build-deb.sh),
# passes lintian, carries what Debian's tools give a package, and installs,
# runs, removes and purges in a private root with a package database of its
# own: the machine's own package database and its files are never touched.
# After `dpkg -r` only the configuration files are left, the one the user
# changed as the user left it, and a new install keeps it; after `dpkg -P`
# nothing is left.
#
#   sh deb_test.sh BUILD_DIR
# Exits 77 (skipped) where Debian's packaging tools are missing.
set -eu
build=$(cd "${1:?usage: deb_test.sh BUILD_DIR}" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)

# dpkg runs ldconfig and start-stop-daemon from the sbin directories, which
# are not on a normal user's PATH.
PATH=$PATH:/usr/sbin:/sbin
# lintian leaves a temporary file behind; it goes in the work directory.
work=$build/package-test
rm -rf "$work"
mkdir -p "$work/tmp"
TMPDIR=$work/tmp
export PATH TMPDIR

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*"
  exit 1
}

for tool in dpkg dpkg-deb dpkg-buildpackage dh fakeroot lintian readelf; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is missing (make deps installs it)"
done

# What the machine has of the package, before and after: its state in the
# machine's package database and every file of its paths.
host_state() {
  dpkg-query -W -f='${Status} ${Version}\n' vantorelware 2>/dev/null || echo "not known"
  for path in /etc/vantorelware /etc/profile.d/vantorelware.sh /usr/lib/vantorelware /usr/bin/vfind \
              /usr/share/man/man7/vantorelware.7.gz; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    find "$path" -exec ls -ld {} \; -type f -exec cksum {} \;
  done
}
host_before=$(host_state)

JOBS=${JOBS:-4} sh "$source/scripts/build-deb.sh" "$work/out" >"$work/build.log" 2>&1 ||
  fail "the package was not built: $(tail -20 "$work/build.log")"
deb=$(find "$work/out" -maxdepth 1 -name 'vantorelware_*.deb' | head -1)
[ -n "$deb" ] || fail "no package was made"

# lintian: no error and no warning; the informational tags that stay have an
# override with its reason.
lintian --info --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"
if grep -E '^[EW]: ' "$work/lintian.log"; then fail "lintian reports errors or warnings"; fi
cat "$work/lintian.log"

# The control data that Debian's tools work out.
field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
for library in libc6 libstdc++6; do
  case ", $depends" in
    *", $library (>= "[0-9]*) ;;
    *) fail "Depends names no version of $library: $depends" ;;
  esac
done
synopsis=$(field Description | head -1)
[ "${#synopsis}" -lt 80 ] || fail "the synopsis has ${#synopsis} characters"
[ "$(field Description | wc -l)" -gt 3 ] || fail "the extended description is missing"
conffiles=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles | sort | tr '\n' ' ')
[ "$conffiles" = "/etc/profile.d/vantorelware.sh /etc/vantorelware/vtools.cfg " ] || fail "the conffiles are $conffiles"

# Installed-Size is what the files take, in KiB (dpkg rounds each file up).
mkdir -p "$work/contents"
dpkg-deb -x "$deb" "$work/contents"
bytes=$(find "$work/contents" -type f -printf '%s\n' | awk '{ sum += $1 } END { print sum }')
entries=$(find "$work/contents" | wc -l)
size=$(field Installed-Size)
[ "$size" -ge $((bytes / 1024)) ] && [ "$size" -le $((bytes / 1024 + entries)) ] ||
  fail "Installed-Size is $size KiB for $bytes bytes in $entries entries"

# Stripped, hardened binaries: no symbol table, bound now, every source
# compiled with fortify (a program that calls no fortifiable function has no
# checked call to show for it).
for program in "$work"/contents/usr/lib/vantorelware/*; do
  name=$(basename "$program")
  readelf -S "$program" | grep -q '\.symtab' && fail "$name is not stripped"
  readelf -d "$program" | grep -q 'BIND_NOW' || fail "$name is not linked with bindnow"
done
compiled=$(grep -c -- ' -c /' "$work/build.log" || true)
fortified=$(grep -- ' -c /' "$work/build.log" | grep -c -- '-D_FORTIFY_SOURCE=[1-9]' || true)
[ "$compiled" -gt 0 ] && [ "$compiled" = "$fortified" ] || fail "$fortified of $compiled sources compiled with fortify"
# Manual pages, compressed: one for every command in /usr/bin.
for link in "$work"/contents/usr/bin/*; do
  name=$(basename "$link")
  [ -f "$work/contents/usr/share/man/man1/$name.1.gz" ] || fail "$name has no manual page"
done
if find "$work/contents/usr/share/man" -type f ! -name '*.gz' | grep .; then fail "uncompressed manual pages"; fi
# The package's version (debian/changelog) is the one the pages give.
version=$(field Version)
for page in man1/vfind.1.gz man7/vantorelware.7.gz; do
  paged=$(gzip -dc "$work/contents/usr/share/man/$page" | sed -n 's/^\.TH .*"Vantorelware \([^"]*\)".*/\1/p')
  [ "$paged" = "$version" ] || fail "$page says version $paged, the package $version"
done
[ -f "$work/contents/usr/share/doc/vantorelware/copyright" ] || fail "no copyright file"
[ -f "$work/contents/usr/share/doc/vantorelware/changelog.gz" ] || fail "no changelog"

# A private root with a package database of its own, which knows of the
# libraries the package depends on as the machine has them, so that dpkg
# checks the Depends line against the versions really there.
root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
: >"$admin/available"
for library in $(printf '%s\n' "$depends" | tr ',' '\n' | sed 's/(.*//; s/|.*//; s/ //g'); do
  dpkg-query -s "$library" >>"$admin/status" 2>/dev/null || fail "$library is not installed here"
  printf '\n' >>"$admin/status"
  : >"$admin/info/$library.list"
done
private_dpkg() {
  fakeroot dpkg --root="$root" --admindir="$admin" --log="$work/dpkg-actions.log" "$@" >>"$work/dpkg.log" 2>&1 ||
    fail "dpkg $*: $(tail -5 "$work/dpkg.log")"
}
status_in_root() { dpkg-query --admindir="$admin" -W -f='${Status}' vantorelware 2>/dev/null || echo "unknown"; }

private_dpkg -i "$deb"
[ "$(status_in_root)" = "install ok installed" ] || fail "after dpkg -i the package is $(status_in_root)"
[ -f "$root/usr/share/man/man1/vfind.1.gz" ] && [ -f "$root/usr/share/man/man7/vantorelware.7.gz" ] ||
  fail "the manual pages are not installed"

# Every program is linked from /usr/bin; setup under a name of its own.
for program in vfind vdirrun vdups vdelbut vflag vrep vglobal vask vshell vantorelware-setup; do
  [ -x "$root/usr/bin/$program" ] || fail "/usr/bin/$program is missing"
done
[ ! -e "$root/usr/bin/setup" ] || fail "setup claimed /usr/bin/setup"
[ ! -e "$root/usr/lib/vantorelware/vtools.cfg" ] || fail "a configuration file is left in /usr/lib/vantorelware"
if command -v man >/dev/null 2>&1; then
  MANWIDTH=80 man -M "$root/usr/share/man" vantorelware-setup 2>/dev/null | grep -q 'vantorelware-setup' ||
    fail "man vantorelware-setup finds no page"
fi

# The profile snippet points VTOOLS at the package's file, and leaves a
# user's own alone.
vtools=$(env -u VTOOLS sh -c ". '$root/etc/profile.d/vantorelware.sh'; echo \"\$VTOOLS\"")
[ "$vtools" = /etc/vantorelware/vtools.cfg ] || fail "the profile gives VTOOLS=$vtools"
own=$(VTOOLS=/home/x.cfg sh -c ". '$root/etc/profile.d/vantorelware.sh'; echo \"\$VTOOLS\"")
[ "$own" = /home/x.cfg ] || fail "the profile replaced the user's VTOOLS with $own"
[ "$(cat "$root/etc/vantorelware/vtools.cfg")" = "$(printf 'MONO=NO\r')" ] || fail "the package's configuration is $(cat "$root/etc/vantorelware/vtools.cfg")"

# The programs run through their links, on the package's configuration
# (here in the private root).
vtools=$root/etc/vantorelware/vtools.cfg
mkdir -p "$work/tree/sub"
echo x > "$work/tree/sub/found.txt"
output=$(cd "$work/tree" && VTOOLS=$vtools VDRIVES="C=/" VPRINTER=/dev/null "$root/usr/bin/vfind" '*.TXT' /N </dev/null) ||
  fail "vfind through /usr/bin ended with $?"
printf '%s\n' "$output" | grep -q "FOUND.TXT" || fail "vfind through /usr/bin did not find FOUND.TXT: $output"
for program in vfind vantorelware-setup; do
  said=$("$root/usr/bin/$program" --version)
  [ "$said" = "$program (Vantorelware) $version" ] || fail "$program --version says $said, the package is $version"
done
usage=$("$root/usr/bin/vantorelware-setup" '/?')
[ "${usage#Usage: vantorelware-setup}" != "$usage" ] || fail "vantorelware-setup /? says $usage"

# The menu lists the suite's programs with the configuration under /etc. It
# is drawn on a terminal only: script(1) gives it one, the keys come from a
# pipe (Enter, a parameter, Enter, then Esc).
menu=$(cd "$work/tree" && VSHELL_PROGRAM="$root/usr/bin/vshell" VTOOLS=$vtools VDRIVES="C=/" VPRINTER=/dev/null \
  script -qec 'printf "\rX\r\033\033" | "$VSHELL_PROGRAM"' /dev/null </dev/null 2>&1) ||
  fail "vshell through /usr/bin ended with $?: $menu"
printf '%s\n' "$menu" | grep -q "VFIND.EXE" || fail "the installed menu does not list VFIND.EXE: $menu"

# What the user wrote survives removal, and a new install over it; the rest
# goes.
printf 'MONO=YES\r\n' > "$root/etc/vantorelware/vtools.cfg"
private_dpkg -r vantorelware
[ "$(status_in_root)" = "deinstall ok config-files" ] || fail "after dpkg -r the package is $(status_in_root)"
left=$(cd "$root" && find etc usr -type f -o -type l | sort | tr '\n' ' ')
[ "$left" = "etc/profile.d/vantorelware.sh etc/vantorelware/vtools.cfg " ] || fail "after dpkg -r: $left"
[ "$(cat "$root/etc/vantorelware/vtools.cfg")" = "$(printf 'MONO=YES\r')" ] || fail "dpkg -r changed the user's configuration"
private_dpkg -i "$deb"
[ "$(cat "$root/etc/vantorelware/vtools.cfg")" = "$(printf 'MONO=YES\r')" ] || fail "a new install replaced the user's configuration"

private_dpkg -P vantorelware
[ "$(status_in_root)" = "unknown" ] || [ "$(status_in_root)" = "not-installed" ] ||
  [ "$(status_in_root)" = "unknown ok not-installed" ] || fail "after dpkg -P the package is $(status_in_root)"
left=$(cd "$root" && find . -path ./var -prune -o ! -type d -print | sort | tr '\n' ' ')
[ -z "$left" ] || fail "after dpkg -P: $left"

host_after=$(host_state)
[ "$host_before" = "$host_after" ] || fail "the machine's own package state changed:
before: $host_before
after:  $host_after"
rm -rf "$work"
echo "PASSED: lintian clean; installed, ran, removed and purged in a private root; the machine untouched"
