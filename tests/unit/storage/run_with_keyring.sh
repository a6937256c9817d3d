#!/bin/sh
# Runs a test program under its own session bus with an unlocked keyring, in a throw-away
# home so that nothing touches the user's keyrings. Exits 77 (skipped) when the machine
# has no session bus or keyring daemon.
command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null || exit 77
home=$(mktemp -d) || exit 1
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- sh -c '
  printf tessaro-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 77
  TESSARO_TEST_KEYRING=1 exec "$@"' sh "$@"
