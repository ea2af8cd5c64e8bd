#!/bin/sh
# Lays out a suite directory: the built programs and a configuration file
# beside them, as the menu shell expects (it finds its programs in the
# directory of the configuration file).
set -eu
build=${1:?usage: make-suite.sh BUILD_DIR SUITE_DIR}
suite=${2:?usage: make-suite.sh BUILD_DIR SUITE_DIR}
mkdir -p "$suite"
# Each program is written beside its place and renamed over it: a program
# still running from the suite (a menu left open) cannot be written over,
# and keeps running its own copy.
for program in "$build"/bin/*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  name=$(basename "$program")
  cp -p "$program" "$suite/.$name.new"
  mv -f "$suite/.$name.new" "$suite/$name"
done
# The default setup: colours on, everything else as the programs' defaults.
# An existing configuration file is the user's and is left alone.
if [ ! -e "$suite/vtools.cfg" ]; then
  printf 'MONO=NO\r\n' > "$suite/vtools.cfg"
fi
echo "Suite in $suite. Use it with:"
echo "  export VTOOLS=$(cd "$suite" && pwd)/vtools.cfg PATH=$(cd "$suite" && pwd):\$PATH"
