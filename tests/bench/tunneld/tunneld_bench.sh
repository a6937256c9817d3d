#!/usr/bin/env bash
# Figures for tessaro-tunneld beside the same tunnel made without it, in the namespaces of
# the end-to-end fixture, same wireguard-go backend on both sides:
#   1. time from `start` to "connected" vs `wg-quick up` plus its first handshake;
#   2. iperf3 throughput through the controller's tunnel vs a tunnel made by hand;
#   3. with the product's health settings, the time from the exit going silent (while a ping
#      runs through the tunnel) to "reconnect", and from it answering again to "connected".
# The controller runs a full tunnel, so traffic outside it is blocked by its firewall table.
# usage: tunneld_bench.sh TUNNELD CTL     (TUNNELD_BENCH_ROUNDS, default 5; _SECONDS, default 3;
#        _RECOVERY_ROUNDS, default 3; _SILENCE_HOLD, seconds the exit stays silent after
#        "reconnect", default 5)
set -euo pipefail

DAEMON=$1 CTL=$2
ROUNDS=${TUNNELD_BENCH_ROUNDS:-5}
SECONDS_PER_RUN=${TUNNELD_BENCH_SECONDS:-3}
RECOVERY_ROUNDS=${TUNNELD_BENCH_RECOVERY_ROUNDS:-3}
SILENCE_HOLD=${TUNNELD_BENCH_SILENCE_HOLD:-5}
source "$(dirname "$0")/../../e2e/tunneld/netns_fixture.sh"
for tool in wg-quick iperf3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
in_client() { ip netns exec "$NS_C" "$@"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# wg-quick refuses DNS without resolvconf: the comparison runs without a DNS line. A full
# tunnel, so the controller's figures include its leak protection (and wg-quick its rules).
CONFIG_DNS="" write_config 0.0.0.0/0 51820
cp "$DIR/client.conf" "$DIR/$WG_C.conf"
start_daemon --poll-interval-ms 50  # the product default

controller_up() {
  local t0 result
  t0=$(now_ms)
  result=$("$CTL" connect "$SOCK" "$WG_C" "$DIR/client.conf" 30000)
  [ "${result%% *}" = connected ] || fail "controller reached '$result'"
  echo $(( $(now_ms) - t0 ))
}
controller_down() { call '{"id":1,"op":"stop"}' >/dev/null; }

wg_quick_up() {
  local t0
  t0=$(now_ms)
  in_client env WG_QUICK_USERSPACE_IMPLEMENTATION=wireguard-go wg-quick up "$DIR/$WG_C.conf" >/dev/null 2>&1
  # wg-quick leaves the first handshake to the first packet.
  in_client ping -c 1 -W 5 10.77.0.1 >/dev/null &
  local ping=$!
  local tries=0
  while [ "$(in_client wg show "$WG_C" latest-handshakes | cut -f2)" = 0 ]; do
    tries=$((tries + 1)); [ $tries -lt 3000 ] || fail "wg-quick's tunnel made no handshake"
    sleep 0.005
  done
  echo $(( $(now_ms) - t0 ))
  wait "$ping" || true
}
wg_quick_down() { in_client wg-quick down "$DIR/$WG_C.conf" >/dev/null 2>&1; }

hand_up() {
  in_client env WG_PROCESS_FOREGROUND=1 wireguard-go -f "$WG_C" >/dev/null 2>&1 &
  HAND_PID=$!
  for _ in $(seq 500); do [ -S "/var/run/wireguard/$WG_C.sock" ] && break; sleep 0.01; done
  in_client wg set "$WG_C" private-key "$DIR/client.key" peer "$(cat "$DIR/server.pub")" \
    endpoint 10.99.1.1:51820 allowed-ips 10.77.0.0/24
  in_client ip address add 10.77.0.2/32 dev "$WG_C"
  in_client ip link set mtu 1420 up dev "$WG_C"
  in_client ip route add 10.77.0.0/24 dev "$WG_C"
  in_client ping -c 1 -W 5 10.77.0.1 >/dev/null
}
hand_down() { in_client ip link del dev "$WG_C"; wait "$HAND_PID" 2>/dev/null || true; }

throughput() { # Mbit/s received by the server
  in_client iperf3 -c 10.77.0.1 -t "$SECONDS_PER_RUN" -f m 2>/dev/null | awk '/receiver/ { print $7 }'
}

echo "tunneld bench: $ROUNDS rounds, wireguard-go backend on both sides, namespaces over veth"

: >"$DIR/t-controller"; : >"$DIR/t-wgquick"
for _ in $(seq "$ROUNDS"); do
  controller_up >>"$DIR/t-controller"; controller_down
  wg_quick_up >>"$DIR/t-wgquick"; wg_quick_down
done
c=$(median <"$DIR/t-controller"); w=$(median <"$DIR/t-wgquick")
echo "start to connected, controller:            median ${c} ms  (runs: $(tr '\n' ' ' <"$DIR/t-controller"))"
echo "wg-quick up + first handshake:             median ${w} ms  (runs: $(tr '\n' ' ' <"$DIR/t-wgquick"))"
awk -v c="$c" -v w="$w" 'BEGIN { printf "ratio controller / wg-quick:               %.2f (goal: at most 1.00)\n", c / w }'

ip netns exec "$NS_S" iperf3 -s -B 10.77.0.1 >/dev/null 2>&1 &
EXTRA_PIDS+=($!)
sleep 0.3
: >"$DIR/r-controller"; : >"$DIR/r-hand"
for _ in $(seq "$ROUNDS"); do
  controller_up >/dev/null; throughput >>"$DIR/r-controller"; controller_down
  hand_up; throughput >>"$DIR/r-hand"; hand_down
done
c=$(median <"$DIR/r-controller"); h=$(median <"$DIR/r-hand")
echo "iperf3 through the controller's tunnel:    median ${c} Mbit/s  (runs: $(tr '\n' ' ' <"$DIR/r-controller"))"
echo "iperf3 through a tunnel made by hand:      median ${h} Mbit/s  (runs: $(tr '\n' ' ' <"$DIR/r-hand"))"
awk -v c="$c" -v h="$h" 'BEGIN { printf "ratio controller / by hand:                %.2f (goal: at least 0.95)\n", c / h }'

# The exit drops the tunnel's transport as it arrives, and later lets it through again.
exit_silent() {
  ip netns exec "$NS_S" nft -f - <<RULES
table inet tsrbench {
  chain exit { type filter hook prerouting priority -350; policy accept; udp dport 51820 drop; }
}
RULES
}
exit_back() { ip netns exec "$NS_S" nft delete table inet tsrbench; }
wait_stage_ms() { # $1 = stage, $2 = start in ms: prints the ms from the start until it is reported
  local deadline=$((SECONDS + 90)) answer
  while true; do
    answer=$(call '{"id":9,"op":"stage"}') || answer="no answer"
    case "$answer" in *"\"stage\":\"$1\""*) break ;; esac
    [ $SECONDS -lt $deadline ] || fail "stage $1 was not reached: $answer" >&2
    sleep 0.02
  done
  echo $(( $(now_ms) - $2 ))
}

: >"$DIR/silent"; : >"$DIR/back"
for _ in $(seq "$RECOVERY_ROUNDS"); do
  controller_up >/dev/null
  ip netns exec "$NS_C" ping -i 0.2 10.77.0.1 >/dev/null 2>&1 &
  pinger=$!
  EXTRA_PIDS+=($pinger)
  sleep 1
  t0=$(now_ms); exit_silent
  wait_stage_ms reconnect "$t0" >>"$DIR/silent"
  sleep "$SILENCE_HOLD"
  t0=$(now_ms); exit_back
  wait_stage_ms connected "$t0" >>"$DIR/back"
  kill "$pinger"; wait "$pinger" 2>/dev/null || true
  controller_down
done
echo "exit silent to \"reconnect\" (ping every 0.2 s): median $(median <"$DIR/silent") ms  (runs: $(tr '\n' ' ' <"$DIR/silent"); rule: 15 s without receiving, sampled every 1 s)"
echo "exit back to \"connected\" (silent ${SILENCE_HOLD} s more): median $(median <"$DIR/back") ms  (runs: $(tr '\n' ' ' <"$DIR/back"); retries 1, 2, 4, 8 s apart)"
