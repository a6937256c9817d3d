#!/usr/bin/env bash
# Installs what is missing, builds, starts the reference server (and, when run as root,
# the tunnel controller) and runs the client against them. What this script starts stops
# with the client. Logs: ~/.local/state/tessaro/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

logs=${XDG_STATE_HOME:-$HOME/.local/state}/tessaro
mkdir -p "$logs"

if curl -fsS -o /dev/null http://127.0.0.1:8787/api/v1/bootstrap 2>/dev/null; then
  echo "run: a reference server already answers on 127.0.0.1:8787, using it"
else
  build/devpanel/tessaro-devpanel >"$logs/devpanel.out" 2>"$logs/devpanel.log" &
  pids+=($!)
  for _ in $(seq 100); do
    grep -q "api listening" "$logs/devpanel.out" 2>/dev/null && break
    kill -0 "${pids[-1]}" 2>/dev/null || { echo "run: tessaro-devpanel did not start, see $logs/devpanel.log"; exit 1; }
    sleep 0.1
  done
  echo "run: tessaro-devpanel on 127.0.0.1:8787 (demo account demo@tessaro.test / tessaro-demo)"
fi

if [ "$(id -u)" -eq 0 ]; then
  build/tunneld/tessaro-tunneld >"$logs/tunneld.log" 2>&1 &
  pids+=($!)
  echo "run: tessaro-tunneld on /run/tessaro/tunneld.sock"
else
  echo "run: not root, so the tunnel controller is not started here (see tunneld/README.md)"
fi

client=(build/src/tessaro)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No desktop session: a virtual screen keeps the window real.
  Xvfb :99 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=:99
  echo "run: no display, the window opens on the virtual screen :99"
  # Nor a session bus: the client gets one of its own that starts nothing on demand, so no
  # keyring daemon comes up asking "Choose password for new keyring" over the window. Without
  # a credential store the client keeps its store key in a user-only file.
  bus_config="$logs/session-bus.conf"
  cat >"$bus_config" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  client=(dbus-run-session --config-file="$bus_config" -- "${client[@]}")
fi

"${client[@]}" "$@"
