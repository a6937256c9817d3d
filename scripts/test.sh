#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
# Extra arguments go to ctest (for example: -R store  or  -L unit). A run without
# arguments (as CI runs it) then builds the Debian packages from the release
# configuration and checks them (ctest label "package" in build-release/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
(cd build && ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@")
if [ $# -eq 0 ]; then
  scripts/package.sh
  (cd build-release && ctest --output-on-failure --timeout 900 -L package)
fi
