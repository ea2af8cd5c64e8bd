#!/bin/sh
# Builds the Debian package with Debian's own tools (dpkg-buildpackage and
# debhelper, from debian/) in a copy of the sources under OUTPUT_DIR, so that
# neither the source tree nor its parent directory gets a file of the build:
# the package lands in OUTPUT_DIR/vantorelware_VERSION_ARCH.deb.
#
#   sh scripts/build-deb.sh OUTPUT_DIR
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
output=${1:?usage: build-deb.sh OUTPUT_DIR}
mkdir -p "$output"
output=$(cd "$output" && pwd)
copy=$output/source

for tool in dpkg-buildpackage dh fakeroot; do
  command -v "$tool" >/dev/null 2>&1 || { echo "build-deb.sh: $tool is missing (make deps installs it)" >&2; exit 1; }
done

# The sources only: no build directory, suite or repository metadata.
rm -rf "$copy" "$output"/vantorelware_* "$output"/vantorelware-dbgsym_*
mkdir -p "$copy"
(cd "$source" && tar -cf - --exclude='./build*' --exclude=./suite --exclude=./.git --exclude=./obj-* .) |
  (cd "$copy" && tar -xf -)

# -b: the binary package alone; -us -uc: nothing is signed. The package and
# its .buildinfo and .changes go to the copy's parent, OUTPUT_DIR.
(cd "$copy" && dpkg-buildpackage -b -us -uc -j"${JOBS:-$(nproc 2>/dev/null || echo 2)}")
rm -rf "$copy"
ls "$output"/vantorelware_*.deb
