#!/bin/sh
# Makes a clean Debian 12 (bookworm) root with debootstrap, as a new user's
# machine would be, to try `make run` and `make test` on: the minimal base,
# then git and make only. The package mirror is the one this machine's own apt
# sources name, so the script works behind whatever mirror or proxy the
# machine uses. Not part of the tests: it needs root and the network.
#
#   sh scripts/make-debian-root.sh TARGET_DIR
#
# Then, for example, in a mount namespace of its own (the root a mount point
# of its own, as on a machine, so that the print-queue test can make its
# private mounts there):
#   git clone . TARGET_DIR/root/vantorelware
#   unshare --mount sh -c 'mount --bind TARGET_DIR TARGET_DIR &&
#     mount --rbind /dev TARGET_DIR/dev && mount -t proc proc TARGET_DIR/proc &&
#     chroot TARGET_DIR sh -c "cd /root/vantorelware && make test"'
set -eu
target=${1:?usage: make-debian-root.sh TARGET_DIR}
suite=bookworm

[ "$(id -u)" = 0 ] || { echo "make-debian-root.sh: debootstrap needs root" >&2; exit 1; }
command -v debootstrap >/dev/null 2>&1 ||
  { echo "make-debian-root.sh: install debootstrap first (apt-get install --no-install-recommends debootstrap)" >&2; exit 1; }

# The first mirror of this machine's sources that carries Debian's main
# archive: one-line sources ("deb [options] URI SUITE COMPONENTS") and deb822
# ones ("URIs:" with "Suites:"); security and updates suites are passed over.
mirror_from_sources() {
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk '$1 == "deb" {
           i = 2
           if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
           if ($(i + 1) !~ /-(security|updates|backports)$/ && $i ~ /debian\/?$/) { print $i; exit }
         }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    # One stanza at a time: its URIs and its suites.
    awk 'BEGIN { RS = ""; FS = "\n" }
         {
           uris = ""; suites = ""; types = ""
           for (n = 1; n <= NF; n++) {
             if ($n ~ /^URIs:/) { uris = $n; sub(/^URIs:[ \t]*/, "", uris) }
             if ($n ~ /^Suites:/) { suites = $n; sub(/^Suites:[ \t]*/, "", suites) }
             if ($n ~ /^Types:/) { types = $n }
           }
           if (types !~ /deb( |$)/) next
           split(suites, list, /[ \t]+/)
           main = 0
           for (s in list) if (list[s] != "" && list[s] !~ /-(security|updates|backports)$/) main = 1
           split(uris, first, /[ \t]+/)
           if (main && first[1] ~ /debian\/?$/) { print first[1]; exit }
         }' "$file"
  done
}

mirror=$(mirror_from_sources | head -1)
[ -n "$mirror" ] || { echo "make-debian-root.sh: no Debian mirror among this machine's apt sources" >&2; exit 1; }
echo "Mirror: $mirror"

debootstrap --variant=minbase "$suite" "$target" "$mirror"
# What the new user installs by hand before the first command.
chroot "$target" sh -c 'apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends git make'
echo "Debian $suite root in $target"
