#!/bin/sh
# Installs the Debian packages a target needs, when they are missing, without
# their recommendations: only what the build and the tests use.
#   sh scripts/install-deps.sh [build|test|deb|fuzz|bench|mutants]     (default: test)
set -eu
# The build: a compiler, CMake and Ninja (the Makefile's generator).
build="g++ cmake ninja-build"
# The package: Debian's own tools (build-essential is what
# dpkg-buildpackage checks for before it starts).
deb="build-essential debhelper dpkg-dev fakeroot"
case "${1:-test}" in
  build) packages=$build ;;
  deb) packages="$build $deb" ;;
  # The tests: GoogleTest and libvterm for the screen runner; groff, man and
  # col for the manual pages; CUPS with its PDF queue and pdfinfo for the
  # print-queue test; lintian for the package test; setfacl for the access
  # control list a replaced file keeps.
  test) packages="$build pkg-config libgtest-dev libvterm-dev groff-base man-db bsdextrautils
                  printer-driver-cups-pdf poppler-utils $deb lintian acl" ;;
  # clang and its libFuzzer runtime.
  fuzz) packages="clang libclang-rt-14-dev" ;;
  # The peers the benchmarks time (fdfind), and what slowfs, the file
  # system with latency of the latency rows, is built and mounted with.
  bench) packages="fd-find fuse3 libfuse3-dev gcc pkg-config" ;;
  # The mutation run's script.
  mutants) packages="python3" ;;
  *) echo "usage: install-deps.sh [build|test|deb|fuzz|bench|mutants]" >&2; exit 2 ;;
esac
missing=""
# Installed is installed, whatever is wanted of it (a package on hold is
# "hold ok installed"): apt-get would have nothing to do.
for package in $packages; do
  dpkg-query -W -f='${db:Status-Status}\n' "$package" 2>/dev/null | grep -qx installed || missing="$missing $package"
done
[ -z "$missing" ] && exit 0
install="apt-get install -y -q --no-install-recommends$missing"
if [ "$(id -u)" = 0 ]; then
  run=""
elif command -v sudo >/dev/null 2>&1; then
  run="sudo"
else
  echo "Missing packages. Run as root: apt-get update && $install" >&2
  exit 1
fi
echo "Installing:$missing"
$run apt-get update -q
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $run $install
