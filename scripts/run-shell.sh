#!/bin/sh
# Starts the menu shell on a default setup made from the build.
set -eu
build=${1:-build}
suite=$(pwd)/suite
sh "$(dirname "$0")/make-suite.sh" "$build" "$suite" >/dev/null
VTOOLS=$suite/vtools.cfg
PATH=$suite:$PATH
export VTOOLS PATH
if [ -x "$suite/vshell" ]; then
  exec vshell
fi
echo "The menu shell (vshell) is not built yet; listing the suite's programs with vdirrun instead."
cd "$suite"
exec vdirrun
