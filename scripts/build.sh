#!/usr/bin/env bash
# Configures (once) and builds everything in build/ with clang 14, Ninja and ccache.
set -euo pipefail
cd "$(dirname "$0")/.."
# The supported build is the "dev" preset (CMakePresets.json); extra arguments go to the
# first configure.
if [ ! -f build/build.ninja ]; then
  cmake --preset dev "$@" >/dev/null
fi
cmake --build --preset dev
