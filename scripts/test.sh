#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
# Extra arguments go to ctest (for example: -R store  or  -L unit). A run without
# arguments (as CI runs it) then builds the Debian packages from the release
# configuration and checks them (ctest label "package" in build-release/).
#
#   scripts/test.sh --sanitize asan|tsan [ctest args]
# builds the sanitizer preset of that name into build-asan/ or build-tsan/ and runs the
# tests there, stopping a test at its first report. Without ctest arguments: under asan
# the unit, functional, e2e, a11y and fuzz tests; under tsan the tests of the store (its
# writer thread), the devpanel (its hashing pool) and the controller.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen

if [ "${1:-}" = "--sanitize" ]; then
  preset="${2:-}"
  shift 2 || true
  case "$preset" in
    asan)
      default=(-L 'unit|functional|e2e|a11y|fuzz') ;;
    tsan)
      default=(-R 'store|devpanel|tunneld') ;;
    *)
      echo "usage: scripts/test.sh --sanitize asan|tsan [ctest args]" >&2
      exit 2 ;;
  esac
  [ -f "build-$preset/build.ninja" ] || cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  supp="$PWD/tests/sanitizers"
  # Leaks are not looked for: the program keeps its services for the whole run on purpose.
  export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=0:detect_stack_use_after_return=0"
  export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
  export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
  # Qt Test attaches a debugger to a crashing test for its stack; under a sanitizer the
  # report already has it, and the attach can hang a ThreadSanitizer run.
  export QTEST_DISABLE_STACK_DUMP=1
  [ $# -gt 0 ] || set -- "${default[@]}"
  cd "build-$preset"
  exec ctest --output-on-failure --timeout 1800 -j "$(nproc)" "$@"
fi

scripts/build.sh
(cd build && ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@")
if [ $# -eq 0 ]; then
  scripts/package.sh
  (cd build-release && ctest --output-on-failure --timeout 900 -L package)
fi
