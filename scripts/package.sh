#!/usr/bin/env bash
# Builds the three Debian packages (tessaro, tessaro-tunneld, tessaro-devpanel) from the
# release configuration into build-release/packages/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build-release/build.ninja ]; then
  nice -n 19 cmake --preset release >/dev/null
fi
# Only what the packages hold: the release build of the tests is never needed here.
nice -n 19 cmake --build build-release --target tessaro tessaro-tunneld tessaro-devpanel tessaro_icons
rm -f build-release/packages/*.deb
(cd build-release && nice -n 19 cpack -G DEB >/dev/null)
ls build-release/packages/*.deb
