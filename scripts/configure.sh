#!/bin/sh
# Configures a build directory of the Makefile's: a new one with Ninja (which
# `make deps` installs first), one configured before with the generator it
# already has, since CMake refuses to change it. So any target may follow any
# other, in any order, on a machine that had no Ninja at first.
#   sh scripts/configure.sh BUILD_DIR [CMAKE_ARGUMENTS...]
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: configure.sh BUILD_DIR [CMAKE_ARGUMENTS...]}
shift
if grep -qs '^CMAKE_GENERATOR:INTERNAL=' "$build/CMakeCache.txt"; then
  exec cmake -S "$source" -B "$build" "$@"
fi
exec cmake -S "$source" -B "$build" -G Ninja "$@"
