#!/usr/bin/env bash
# Installs what is missing, builds, starts the reference server (and, when run as root,
# the tunnel controller) and runs the client against them. As root on a machine that
# allows network namespaces, all of it runs in a small world of namespaces with a real
# WireGuard exit (run-world.sh), so Connect brings up a real tunnel. What this script
# starts or makes stops with the client, also after Ctrl+C. Logs: ~/.local/state/tessaro/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

logs=${XDG_STATE_HOME:-$HOME/.local/state}/tessaro
mkdir -p "$logs"

pids=()
world=0
source scripts/run-world.sh
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  world_teardown
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ "$(id -u)" -eq 0 ]; then
  world_check
  if [ -z "$world_missing" ]; then
    world=1
    world_build
    world_start_services
    echo "run: a world of namespaces: exit $world_exit_ns (WireGuard $world_exit_wg, tessaro-devpanel, NAT)," \
      "internet $world_internet_ns (IP lookup), client $world_client_ns (tessaro-tunneld and the client)"
    echo "run: demo account demo@tessaro.test / tessaro-demo; Connect reaches the exit for real"
  else
    echo "run: no world of namespaces ($world_missing), so a tunnel cannot reach an exit; running on this host"
  fi
fi

if [ "$world" -eq 0 ]; then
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
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "run: not root, so no tunnel controller runs here and Connect cannot bring a tunnel up" \
    "(run as root for a world with a real exit, or see tunneld/README.md)"
elif [ "$world" -eq 0 ]; then
  build/tunneld/tessaro-tunneld >"$logs/tunneld.log" 2>&1 &
  pids+=($!)
  echo "run: tessaro-tunneld on /run/tessaro/tunneld.sock; without an exit a tunnel ends as noConnection"
fi

client=(build/src/tessaro)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No desktop session: a virtual screen keeps the window real. Xvfb picks a free display
  # number itself; a fixed one could be another program's screen, which would take the
  # window with it when it ends.
  exec {display_fd}<> <(:)
  Xvfb -displayfd "$display_fd" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  read -r -t 10 -u "$display_fd" display_number || { echo "run: Xvfb did not start"; exit 1; }
  exec {display_fd}<&-
  export DISPLAY=:$display_number
  echo "run: no display, the window opens on the virtual screen $DISPLAY"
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

if [ "$world" -eq 1 ]; then
  # The window stays on this host's display; only the network is the client namespace's.
  # The controller is the world's own (development builds read its socket from here).
  client=(ip netns exec "$world_client_ns" env "TESSARO_TEST_TUNNELD_SOCKET=$world_controller_socket" "${client[@]}")
fi
"${client[@]}" "$@"
