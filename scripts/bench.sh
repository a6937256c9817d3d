#!/usr/bin/env bash
# Builds and runs every benchmark, printing its figures. Never part of pass or fail.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
for b in build/bench/*; do
  [ -x "$b" ] || continue
  case "$(basename "$b")" in ${1:-*}) ;; *) continue ;; esac
  echo "== $(basename "$b")"
  "$b" || echo "(benchmark $(basename "$b") failed: $?)"
done
