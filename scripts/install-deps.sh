#!/bin/sh
# Installs the Debian packages the build and the tests need, when they are missing.
set -eu
# cups, its PDF backend and poppler-utils serve the print-queue test.
packages="g++ cmake ninja-build pkg-config libgtest-dev libvterm-dev groff-base man-db bsdextrautils cups printer-driver-cups-pdf poppler-utils"
# `install-deps.sh fuzz`: clang and its libFuzzer runtime instead.
[ "${1:-}" = fuzz ] && packages="clang libclang-rt-14-dev"
# `install-deps.sh bench`: the peers the benchmarks time (fdfind).
[ "${1:-}" = bench ] && packages="fd-find"
# `install-deps.sh mutants`: the mutation run's script.
[ "${1:-}" = mutants ] && packages="python3"
missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" = 0 ]; then
  run=""
elif command -v sudo >/dev/null 2>&1; then
  run="sudo"
else
  echo "Missing packages. Run as root: apt-get update && apt-get install -y$missing" >&2
  exit 1
fi
$run apt-get update -q
DEBIAN_FRONTEND=noninteractive $run apt-get install -y -q $missing
