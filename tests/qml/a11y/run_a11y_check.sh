#!/bin/sh
# run_a11y_check.sh PROGRAM CHECK [ARGUMENTS]: runs the accessibility tree check CHECK on
# PROGRAM on a private session bus (at-spi2-core is started on it by D-Bus activation).
# Exit 77 (skipped) when a part of the bridge is missing.
set -eu
program=$1
check=$2
shift 2
skip() { echo "SKIP: $1" >&2; exit 77; }
command -v Xvfb >/dev/null || skip "Xvfb is missing (package xvfb)"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is missing (package dbus)"
[ -e /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core is missing (package at-spi2-core)"
# The Debian packages serve the system interpreter (not one from a version manager).
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" -c 'import gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi' 2>/dev/null \
  || skip "the AT-SPI client library is missing (packages python3-gi gir1.2-atspi-2.0)"
exec dbus-run-session -- "$python" "$check" "$program" "$@"
