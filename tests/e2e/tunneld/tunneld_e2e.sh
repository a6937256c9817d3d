#!/usr/bin/env bash
# End-to-end tests of tessaro-tunneld with real WireGuard in the namespaces of netns_fixture.sh.
# usage: tunneld_e2e.sh CASE TUNNELD CTL
#   CASE: connect default-route hooks crash no-connection stop-while-connecting device-dies terminate kernel-backend
#         leak-stages leak-lan foreign-rules foreign-device stop-while-resolving reconnect sleep-resume
#         network-change probe endpoint-moves endpoint-unresolvable stop-while-resolving-again stop-while-keeping
#         leak-halves replace replace-by-name table-vanished hand-over allow-service lockdown
set -euo pipefail

CASE=$1 DAEMON=$2 CTL=$3
source "$(dirname "$0")/netns_fixture.sh"
snapshot before

# A resolver on the router (outside the tunnel) at $1 that answers the name $2 with the
# address in $DIR/dns-answer (written first as $3), the client namespace's only one.
serve_name() {
  mkdir -p "/etc/netns/$NS_C"
  printf 'nameserver %s\noptions timeout:1 attempts:1\n' "$1" >"/etc/netns/$NS_C/resolv.conf"
  echo "$3" >"$DIR/dns-answer"
  ip netns exec "$NS_S" python3 "$(dirname "$0")/dns_responder.py" "$1" "$2" "$DIR/dns-answer" \
    "$DIR/dns-ready" >"$DIR/dns.log" 2>&1 &
  EXTRA_PIDS+=($!)
  for _ in $(seq 250); do [ -e "$DIR/dns-ready" ] && break; sleep 0.02; done
  [ -e "$DIR/dns-ready" ] || fail "the DNS responder did not start"
}

# The endpoint as a name, answered by a resolver on the router (outside the tunnel) with the
# address in $DIR/dns-answer; connected full-tunnel with traffic flowing. Arguments go to
# the controller.
connect_by_name() {
  serve_name 10.99.1.1 exit.tunnel.test 10.99.1.1
  ENDPOINT_HOST=exit.tunnel.test write_config 0.0.0.0/0 51820
  start_daemon --health-interval-ms 100 --reconnect-after-ms 1500 --give-up-after-ms 15000 "$@"
  connect connected
  [[ $(ip netns exec "$NS_C" wg show "$WG_C" endpoints) == *"10.99.1.1:51820"* ]] || fail "not connected through 10.99.1.1"
  grep -q "looked up again, outside the tunnel, through 10.99.1.1" "$DIR/daemon.log" ||
    fail "the system's resolver was not recorded"
  ip netns exec "$NS_C" ping -i 0.2 10.77.0.1 >/dev/null 2>&1 &
  EXTRA_PIDS+=($!)
}

# The router drops DNS questions (counting them) and the exit's WireGuard traffic.
drop_dns_and_exit() {
  ip netns exec "$NS_S" nft -f - <<RULES
table inet tsrdark {
  chain in {
    type filter hook prerouting priority -300; policy accept;
    udp dport 53 counter drop
    ip daddr 10.99.1.1 udp dport 51820 drop
  }
}
RULES
}
dns_questions() { ip netns exec "$NS_S" nft list chain inet tsrdark in | sed -n 's/.*packets \([0-9]*\) .*/\1/p'; }
# Waits up to 10 s until the dropped questions number at least $1; fails with $2 otherwise.
expect_dns_questions() {
  for _ in $(seq 500); do [ "$(dns_questions)" -ge "$1" ] && return; sleep 0.02; done
  fail "$2"
}

# Every stage event of the controller, as a subscriber reads them, into $DIR/events.
record_events() {
  "$CTL" events "$SOCK" 120000 >"$DIR/events" &
  EXTRA_PIDS+=($!)
  for _ in $(seq 100); do [ -e "$DIR/events" ] && break; sleep 0.01; done
}

# Fails unless every recorded event says whether traffic is blocked, and the last one is $1.
expect_events_end_with() {
  local last
  if grep -v '"blocking":\(true\|false\)' "$DIR/events" | grep -q .; then
    fail "a stage event without blocking: $(cat "$DIR/events")"
  fi
  for _ in $(seq 250); do
    last=$(tail -n 1 "$DIR/events")
    case "$last" in *"$1"*) return 0 ;; esac
    sleep 0.02
  done
  fail "the last stage event was $last, expected $1"
}

case "$CASE" in
connect)
  write_config 10.77.0.0/24,fd77::/64 51820
  # Another user holding the name of the abstract socket an instance lock might use does
  # not keep the controller from starting.
  ip netns exec "$NS_C" setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/python3 -c '
import socket, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind("\0tessaro-tunneld")
print("bound", flush=True)
time.sleep(120)' >"$DIR/squatter" 2>&1 &
  EXTRA_PIDS+=($!)
  for _ in $(seq 250); do grep -q bound "$DIR/squatter" && break; sleep 0.02; done
  grep -q bound "$DIR/squatter" || fail "the squatter could not bind: $(cat "$DIR/squatter")"
  start_daemon
  expect_answer '{"id":1,"op":"stop"}' '"ok":false'
  # A second controller on the same socket ends with an error and takes nothing over.
  status=0
  timeout 10 ip netns exec "$NS_C" "$DAEMON" --socket "$SOCK" --journal "$DIR/other.json" >>"$DIR/daemon.log" 2>&1 || status=$?
  [ "$status" = 1 ] || fail "a second controller on the same socket ended with $status"
  grep -q "another controller uses $SOCK" "$DIR/daemon.log" || fail "the second controller did not say why it ended"
  connect connected
  expect_answer '{"id":2,"op":"stage"}' '"stage":"connected"'
  ip netns exec "$NS_C" ping -c 1 -W 2 10.77.0.1 >/dev/null || fail "no ping across the tunnel"
  ip netns exec "$NS_C" ping -6 -c 1 -W 2 fd77::1 >/dev/null || fail "no IPv6 ping across the tunnel"
  stats=$(call '{"id":3,"op":"stats"}')
  echo "stats: $stats"
  case "$stats" in *'"rxBytes":0,'*|*'"ok":false'*) fail "no traffic counted: $stats" ;; esac
  # An invalid text is refused and leaves the running tunnel alone.
  expect_answer '{"id":4,"op":"start","wgQuickConfig":"[Interface]"}' 'invalid configuration'
  expect_answer '{"id":4,"op":"stage"}' '"stage":"connected"'
  expect_answer '{"id":5,"op":"stop"}' '"ok":true'
  expect_answer '{"id":6,"op":"stage"}' '"stage":"disconnected"'
  expect_answer '{"id":7,"op":"stats"}' '"ok":false'
  expect_clean
  check_no_secrets_logged
  ;;
default-route)
  write_config 0.0.0.0/0,::/0 51820
  start_daemon
  if ip netns exec "$NS_C" ping -c 1 -W 1 10.99.2.2 >/dev/null 2>&1; then fail "outside reachable without the tunnel"; fi
  connect connected
  [[ $(ip -n "$NS_C" route get 10.99.2.2) == *"dev $WG_C "* ]] || fail "traffic to the outside does not use the tunnel"
  [[ $(ip -n "$NS_C" route get 10.99.1.1 mark 51820) == *"dev vc$TAG "* ]] || fail "the tunnel's own packets would loop"
  ip netns exec "$NS_C" ping -c 2 -W 2 10.99.2.2 >/dev/null || fail "the outside is not reached through the server"
  rx_before=$(ip netns exec "$NS_S" wg show "$WG_S" transfer | cut -f2)
  ip netns exec "$NS_C" ping -c 3 -i 0.05 -W 2 10.99.2.2 >/dev/null
  rx_after=$(ip netns exec "$NS_S" wg show "$WG_S" transfer | cut -f2)
  [ "$rx_after" -gt "$rx_before" ] || fail "the server saw no tunnel traffic"
  expect_answer '{"id":1,"op":"stop"}' '"ok":true'
  expect_clean
  ip netns exec "$NS_C" ping -c 1 -W 1 10.99.2.2 >/dev/null 2>&1 && fail "routing not restored" || true
  ;;
hooks)
  # The endpoint is a name, resolved by the controller (from the namespace's own hosts file).
  mkdir -p "/etc/netns/$NS_C"
  echo "10.99.1.1 wg-server.tunnel.test" >"/etc/netns/$NS_C/hosts"
  ENDPOINT_HOST=wg-server.tunnel.test write_config 10.77.0.0/24 51820 "PreUp = touch $DIR/pre-up
PostUp = touch $DIR/post-up; touch $DIR/post-up-2
PreDown = touch $DIR/pre-down
PostDown = touch $DIR/post-down"
  start_daemon
  connect connected
  expect_answer '{"id":1,"op":"stop"}' '"ok":true'
  for f in pre-up post-up post-up-2 pre-down post-down; do
    [ ! -e "$DIR/$f" ] || fail "a configuration hook was run ($f)"
  done
  grep -q "PostUp ignored" "$DIR/daemon.log" || fail "ignored hooks were not logged"
  expect_clean
  ;;
crash)
  write_config 0.0.0.0/0,::/0 51820
  start_daemon
  connect connected
  kill -9 "$DAEMON_PID"; wait "$DAEMON_PID" 2>/dev/null || true
  DAEMON_PID=""
  # Read whole before matching: with pipefail, grep -q leaving early would fail the pipe
  # whenever ip still had lines to write.
  [[ $(ip -n "$NS_C" -4 rule show) == *suppress_prefixlength* ]] || fail "expected leftovers after the crash"
  start_daemon
  # The tunnel was wanted: the next run undoes the rest and keeps the blocking, until the
  # client starts a tunnel again (its table takes over) or stops.
  expect_answer '{"id":1,"op":"stage"}' '"blocking":true,"id":1,"lockdown":false,"ok":true,"stage":"noConnection"'
  [[ $(ip -n "$NS_C" -4 rule show) != *suppress_prefixlength* ]] || fail "the crashed run's rules were left"
  # wireguard-go follows its controller (parent-death signal); give it a moment to go.
  for _ in $(seq 100); do [ -e "/var/run/wireguard/$WG_C.sock" ] || break; sleep 0.02; done
  connect connected
  # A second crash while the kept blocking is all there is keeps it as well.
  expect_answer '{"id":2,"op":"stop"}' '"blocking":false'
  connect connected
  kill -9 "$DAEMON_PID"; wait "$DAEMON_PID" 2>/dev/null || true
  start_daemon
  kill -9 "$DAEMON_PID"; wait "$DAEMON_PID" 2>/dev/null || true
  start_daemon
  expect_answer '{"id":3,"op":"stage"}' '"blocking":true'
  expect_answer '{"id":4,"op":"stop"}' '"blocking":false'
  expect_clean
  ;;
no-connection)
  write_config 10.77.0.0/24 51999
  start_daemon --handshake-timeout-ms 1500
  connect noConnection
  expect_answer '{"id":1,"op":"stage"}' '"stage":"noConnection"'
  expect_answer '{"id":2,"op":"stop"}' '"ok":false'
  expect_clean
  ;;
stop-while-connecting)
  write_config 0.0.0.0/0 51999
  start_daemon
  config=$(sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' "$DIR/client.conf" | awk '{ printf "%s\\n", $0 }')
  expect_answer "{\"id\":1,\"op\":\"initialize\",\"name\":\"$WG_C\"}" '"ok":true'
  for pause in 0 0.05 0.3; do
    expect_answer "{\"id\":2,\"op\":\"start\",\"wgQuickConfig\":\"$config\"}" '"ok":true'
    sleep "$pause"
    expect_answer '{"id":3,"op":"stop"}' '"ok":true'
    expect_answer '{"id":4,"op":"stage"}' '"stage":"disconnected"'
    expect_clean
  done
  ;;
device-dies)
  write_config 10.77.0.0/24 51820
  start_daemon
  connect connected
  child=$(pgrep -P "$DAEMON_PID" wireguard-go) || fail "no wireguard-go child"
  kill -9 "$child"
  for _ in $(seq 250); do
    case "$(call '{"id":1,"op":"stage"}')" in *'"disconnected"'*) break ;; esac
    sleep 0.02
  done
  expect_answer '{"id":2,"op":"stage"}' '"stage":"disconnected"'
  expect_clean
  connect connected  # and a new start works afterwards
  expect_answer '{"id":3,"op":"stop"}' '"ok":true'
  ;;
terminate)
  write_config 0.0.0.0/0 51820
  start_daemon
  connect connected
  kill -TERM "$DAEMON_PID"
  for _ in $(seq 250); do kill -0 "$DAEMON_PID" 2>/dev/null || break; sleep 0.02; done
  kill -0 "$DAEMON_PID" 2>/dev/null && fail "the controller did not end on SIGTERM"
  wait "$DAEMON_PID" || fail "the controller ended with an error on SIGTERM"
  DAEMON_PID=""
  [ ! -e "$SOCK" ] || fail "the socket was left behind"
  expect_clean
  ;;
kernel-backend)
  write_config 10.77.0.0/24 51820
  start_daemon --backend kernel
  if [ -d /sys/module/wireguard ] || ip netns exec "$NS_C" ip link add tskprobe type wireguard 2>/dev/null; then
    ip netns exec "$NS_C" ip link del tskprobe 2>/dev/null || true
    connect connected
    expect_answer '{"id":1,"op":"stop"}' '"ok":true'
  else
    # Without the module, asking for the kernel device is a clear failure, not a fallback.
    connect disconnected
    expect_answer '{"id":1,"op":"stage"}' '"stage":"disconnected"'
    grep -q "cannot create the interface" "$DIR/daemon.log" || fail "the failure was not explained"
  fi
  expect_clean
  ;;
leak-stages|leak-halves)
  # A full tunnel blocks in every stage; written as halves of each family's space it
  # blocks as 0.0.0.0/0 and ::/0 do.
  source "$(dirname "$0")/leak_observer.sh"
  snapshot before
  allowed=0.0.0.0/0
  [ "$CASE" = leak-halves ] && allowed="0.0.0.0/1, 128.0.0.0/1, ::/1, 8000::/1"
  ADDRESSES=10.77.0.2/32 ENDPOINT_HOST=203.0.113.1 write_config "$allowed" 51820
  # Longer than WireGuard's 5 s between handshake attempts: one is seen after "connecting".
  start_daemon --handshake-timeout-ms 6000
  if [ "$CASE" = leak-halves ]; then
    probe_all
    expect_arrived "before the tunnel" "${OUTSIDE_COUNTERS[@]}"
  fi
  exit_drops
  start_tunnel ''
  wait_stage connecting '"blocking":true'
  transport=$(count transport)
  probe_all
  expect_arrived connecting
  # The tunnel's own packets, marked, still reach the endpoint.
  wait_count_above transport "$transport" || fail "connecting: no handshake attempt reached the endpoint"
  wait_stage noConnection '"blocking":true'
  probe_all
  expect_arrived failed
  exit_answers
  start_tunnel ''
  wait_stage connected '"blocking":true'
  if [ "$CASE" = leak-halves ]; then
    [[ $(ip -n "$NS_C" route get 198.51.100.2) == *"dev $WG_C "* ]] || fail "traffic to the outside does not use the tunnel"
    [[ $(ip -n "$NS_C" route get 203.0.113.1 mark 51820) == *"dev vc$TAG "* ]] || fail "the tunnel's own packets would loop"
  fi
  probe_all
  expect_arrived connected
  wait_count_above tunnel-udp "${BEFORE[tunnel-udp]}" || fail "connected: the probe did not cross the tunnel"
  if [ "$CASE" = leak-stages ]; then
    [ "$(count tunnel-dns)" = "${BEFORE[tunnel-dns]}" ] || fail "connected: DNS to an outside server crossed the tunnel"
  fi
  expect_answer '{"id":3,"op":"stop"}' '"ok":true'
  wait_stage disconnected '"blocking":false'
  probe_all
  expect_arrived "after stop" "${OUTSIDE_COUNTERS[@]}"
  expect_clean
  ;;
leak-lan)
  source "$(dirname "$0")/leak_observer.sh"
  snapshot before
  ADDRESSES=10.77.0.2/32 ENDPOINT_HOST=203.0.113.1 write_config 0.0.0.0/0 51820
  start_daemon
  start_tunnel ',"allowLan":true'
  wait_stage connected '"blocking":true'
  probe_all
  # The LAN is reachable, its resolver is not.
  expect_arrived "connected, LAN allowed" lan
  # A crash keeps the blocking, and so does the next start of the controller, until the
  # client stops.
  kill -9 "$DAEMON_PID"; wait "$DAEMON_PID" 2>/dev/null || true
  DAEMON_PID=""
  ip netns exec "$NS_C" nft list table inet tessaro >/dev/null || fail "the blocking ended with the controller"
  probe_all
  expect_arrived "after a crash" lan
  start_daemon
  wait_stage noConnection '"blocking":true'
  for _ in $(seq 100); do [ -e "/var/run/wireguard/$WG_C.sock" ] || break; sleep 0.02; done
  probe_all
  expect_arrived "after the next start" lan
  expect_answer '{"id":3,"op":"stop"}' '"blocking":false'
  probe_all
  expect_arrived "after stop" "${OUTSIDE_COUNTERS[@]}"
  expect_clean
  ;;
foreign-rules)
  # Rules another tool added that look like the tunnel's own: a failing start leaves them.
  ip -n "$NS_C" rule add priority 100 not fwmark 51820 table 51820
  ip -n "$NS_C" rule add priority 101 table main suppress_prefixlength 0
  snapshot before
  write_config 0.0.0.0/0 51999
  start_daemon --handshake-timeout-ms 1500
  connect noConnection
  expect_answer '{"id":1,"op":"stop"}' '"ok":true'
  expect_clean
  # The kernel's own tables are refused outright.
  write_config 0.0.0.0/0 51820 "FwMark = 254"
  result=$("$CTL" connect "$SOCK" "$WG_C" "$DIR/client.conf" 20000) && fail "FwMark 254 was accepted: $result"
  case "$result" in *"kernel's own routing tables"*) ;; *) fail "FwMark 254 refused with: $result" ;; esac
  expect_clean
  ;;
foreign-device)
  # A wireguard-go device of the same name in another namespace shares the control socket
  # folder; starting here must not reconfigure it.
  ip netns exec "$NS_S" env WG_PROCESS_FOREGROUND=1 wireguard-go -f "$WG_C" >/dev/null 2>&1 &
  EXTRA_PIDS+=($!)
  for _ in $(seq 200); do [ -S "/var/run/wireguard/$WG_C.sock" ] && break; sleep 0.01; done
  ip netns exec "$NS_S" wg set "$WG_C" private-key "$DIR/server.key" listen-port 40000
  before_device=$(ip netns exec "$NS_S" wg showconf "$WG_C")
  write_config 10.77.0.0/24 51820
  start_daemon --backend userspace
  connect disconnected
  grep -q "already runs outside this controller" "$DIR/daemon.log" || fail "the foreign device was not named"
  [ "$(ip netns exec "$NS_S" wg showconf "$WG_C")" = "$before_device" ] || fail "the foreign device was reconfigured"
  [ -S "/var/run/wireguard/$WG_C.sock" ] || fail "the foreign device's socket was removed"
  expect_answer '{"id":1,"op":"stage"}' '"stage":"disconnected"'
  ;;
stop-while-resolving)
  # The endpoint's name goes to a resolver that never answers (the server drops DNS).
  mkdir -p "/etc/netns/$NS_C"
  printf 'nameserver 10.99.1.1\noptions timeout:30 attempts:1\n' >"/etc/netns/$NS_C/resolv.conf"
  ip netns exec "$NS_S" nft -f - <<RULES
table inet tsrdns {
  chain drop53 { type filter hook prerouting priority 0; policy accept; udp dport 53 drop; tcp dport 53 drop; }
}
RULES
  ENDPOINT_HOST=slow.tunnel.test write_config 0.0.0.0/0 51820
  start_daemon
  config=$(sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' "$DIR/client.conf" | awk '{ printf "%s\\n", $0 }')
  expect_answer "{\"id\":1,\"op\":\"initialize\",\"name\":\"$WG_C\"}" '"ok":true'
  expect_answer "{\"id\":2,\"op\":\"start\",\"wgQuickConfig\":\"$config\"}" '"ok":true'
  # Far less than the lookup's 30 s: the answer does not wait for it.
  answer=$(timeout 10 "$CTL" call "$SOCK" '{"id":3,"op":"stop"}') || fail "stop did not answer while the name was looked up"
  case "$answer" in *'"ok":true'*) ;; *) fail "stop answered $answer" ;; esac
  expect_answer '{"id":4,"op":"stage"}' '"stage":"disconnected"'
  # And the next start is not held up by the abandoned lookup either.
  expect_answer "{\"id\":5,\"op\":\"start\",\"wgQuickConfig\":\"$config\"}" '"ok":true'
  answer=$(timeout 10 "$CTL" call "$SOCK" '{"id":6,"op":"stop"}') || fail "the second stop did not answer"
  expect_clean
  ;;
reconnect)
  # The exit goes silent while traffic is sent, comes back, then goes silent for good.
  source "$(dirname "$0")/leak_observer.sh"
  snapshot before
  ADDRESSES=10.77.0.2/32 ENDPOINT_HOST=203.0.113.1 write_config 0.0.0.0/0 51820
  # Giving up takes long enough that probing while reconnecting cannot run into it.
  start_daemon --health-interval-ms 100 --reconnect-after-ms 1500 --give-up-after-ms 15000
  start_tunnel ''
  wait_stage connected '"blocking":true'
  ip netns exec "$NS_C" ping -i 0.2 10.77.0.1 >/dev/null 2>&1 &
  pinger=$!
  EXTRA_PIDS+=($pinger)
  exit_drops
  wait_stage reconnect '"blocking":true'
  probe_all
  expect_arrived reconnecting
  exit_answers
  wait_stage connected '"blocking":true'
  exit_drops
  wait_stage noConnection '"blocking":true' 30
  probe_all
  expect_arrived "after giving up"
  expect_answer '{"id":3,"op":"stop"}' '"ok":true'
  kill "$pinger"
  expect_clean
  ;;
sleep-resume)
  # A private bus stands in for the system bus, with a mock logind on it.
  command -v dbus-daemon >/dev/null || skip "dbus-daemon is not installed"
  /usr/bin/python3 -c 'import dbusmock' 2>/dev/null || skip "python3-dbusmock is not installed"
  export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$DIR/system_bus
  dbus-daemon --session --nofork --nopidfile --address="$DBUS_SYSTEM_BUS_ADDRESS" >/dev/null 2>&1 &
  EXTRA_PIDS+=($!)
  /usr/bin/python3 -m dbusmock --system --template logind >/dev/null 2>&1 &
  EXTRA_PIDS+=($!)
  LOGIND="$(dirname "$0")/logind_mock.py"
  /usr/bin/python3 "$LOGIND" wait "$DBUS_SYSTEM_BUS_ADDRESS" || fail "the mock logind did not start"
  write_config 0.0.0.0/0 51820
  start_daemon --health-interval-ms 100 --settle-ms 300
  connect connected
  grep -q "sleep and resume are not followed" "$DIR/daemon.log" && fail "the controller did not follow the bus"
  answers=$(handshake_answers)
  /usr/bin/python3 "$LOGIND" resume "$DBUS_SYSTEM_BUS_ADDRESS" || fail "the resume was not announced"
  expect_fresh_handshake "$answers" "after a resume"
  grep -q "resumed from sleep" "$DIR/daemon.log" || fail "the resume was not logged"
  expect_answer '{"id":1,"op":"stop"}' '"ok":true'
  expect_clean
  ;;
network-change)
  write_config 0.0.0.0/0 51820
  start_daemon --health-interval-ms 100 --settle-ms 300
  connect connected
  answers=$(handshake_answers)
  ip -n "$NS_C" route add 192.0.2.0/24 via 10.99.1.1
  expect_fresh_handshake "$answers" "after a route change"
  answers=$(handshake_answers)
  ip -n "$NS_C" link add "tsa$TAG" type veth peer name "tsb$TAG"
  expect_fresh_handshake "$answers" "after a new link"
  ip -n "$NS_C" link del "tsa$TAG"
  ip -n "$NS_C" route del 192.0.2.0/24 via 10.99.1.1
  expect_answer '{"id":1,"op":"stop"}' '"ok":true'
  expect_clean
  ;;
probe)
  # Sending into a tunnel that answers nothing (the server drops the traffic unanswered):
  # the controller draws an answer with a DNS question to the tunnel's server.
  ip netns exec "$NS_S" nft -f - <<RULES
table inet tsrprobe {
  chain in {
    type filter hook prerouting priority -300; policy accept;
    iifname "$WG_S" udp dport 9 drop
    iifname "$WG_S" ip daddr 10.77.0.1 udp dport 53 counter
  }
}
RULES
  probes() { ip netns exec "$NS_S" nft list chain inet tsrprobe in | sed -n 's/.*packets \([0-9]*\) .*/\1/p'; }
  write_config 10.77.0.0/24 51820
  start_daemon --health-interval-ms 100 --probe-after-ms 500
  connect connected
  [ "$(probes)" = 0 ] || fail "a probe before anything was sent"
  ip netns exec "$NS_C" bash -c 'while :; do echo x >/dev/udp/10.77.0.1/9; sleep 0.1; done' &
  EXTRA_PIDS+=($!)
  for _ in $(seq 250); do [ "$(probes)" -gt 0 ] && break; sleep 0.02; done
  [ "$(probes)" -gt 0 ] || fail "no probe crossed the tunnel while sending without receiving"
  grep -q "probing through the tunnel" "$DIR/daemon.log" || fail "the probe was not logged"
  expect_answer '{"id":1,"op":"stage"}' '"stage":"connected"'
  kill "${EXTRA_PIDS[-1]}"
  expect_answer '{"id":2,"op":"stop"}' '"ok":true'
  expect_clean
  ;;
endpoint-moves)
  # The endpoint is a name, answered by a resolver on the router (outside the tunnel). The
  # exit moves to another address under the same name while the tunnel is up: the
  # reconnect looks the name up again, outside the tunnel, and follows it.
  source "$(dirname "$0")/leak_observer.sh" # for wait_stage
  snapshot before
  connect_by_name --resolve-timeout-ms 1000
  # The exit moves: reachable at 10.99.1.3, the name answers that, the old address goes dark.
  ip -n "$NS_S" addr add 10.99.1.3/24 dev vs$TAG
  echo 10.99.1.3 >"$DIR/dns-answer"
  questions=$(wc -l <"$DIR/dns.log")
  ip netns exec "$NS_S" nft -f - <<RULES
table inet tsrmove {
  chain old { type filter hook prerouting priority -300; policy accept; ip daddr 10.99.1.1 udp dport 51820 drop; }
}
RULES
  for _ in $(seq 750); do grep -q "traffic flows again" "$DIR/daemon.log" && break; sleep 0.02; done
  grep -q "nothing received while sending; reconnecting" "$DIR/daemon.log" || fail "no reconnect after the exit moved"
  grep -q "endpoint exit.tunnel.test moved from 10.99.1.1 to 10.99.1.3" "$DIR/daemon.log" ||
    fail "the endpoint's new address was not followed"
  wait_stage connected ''
  [[ $(ip netns exec "$NS_C" wg show "$WG_C" endpoints) == *"10.99.1.3:51820"* ]] || fail "the peer kept its old address"
  ip netns exec "$NS_C" ping -c 1 -W 2 10.77.0.1 >/dev/null || fail "no ping across the tunnel after the move"
  # The new lookup went out beside the tunnel, from the client's own address.
  tail -n +$((questions + 1)) "$DIR/dns.log" | grep -q "^10.99.1.2 1 exit.tunnel.test$" ||
    fail "the name was not asked again from outside the tunnel: $(cat "$DIR/dns.log")"
  if tail -n +$((questions + 1)) "$DIR/dns.log" | grep -v "^10.99.1.2 " >/dev/null; then
    fail "a question came from elsewhere: $(cat "$DIR/dns.log")"
  fi
  kill "${EXTRA_PIDS[-1]}"
  expect_answer '{"id":1,"op":"stop"}' '"ok":true'
  ip -n "$NS_S" addr del 10.99.1.3/24 dev vs$TAG
  expect_clean
  ;;
endpoint-unresolvable)
  # The endpoint's name stops resolving (the router drops DNS) as the exit goes silent: each
  # retry asks again, the failure is logged once, and the address in use is kept.
  source "$(dirname "$0")/leak_observer.sh"
  snapshot before
  connect_by_name --resolve-timeout-ms 300
  drop_dns_and_exit
  expect_dns_questions 3 "the name was not asked again on each retry"
  [ "$(grep -c "cannot look up the endpoint exit.tunnel.test again (no resolver answered within 300 ms); keeping 10.99.1.1" \
    "$DIR/daemon.log")" = 1 ] || fail "the failed lookups were not logged exactly once"
  [[ $(ip netns exec "$NS_C" wg show "$WG_C" endpoints) == *"10.99.1.1:51820"* ]] || fail "the address in use was dropped"
  expect_answer '{"id":1,"op":"stage"}' '"stage":"reconnect"'
  expect_answer '{"id":2,"op":"stop"}' '"ok":true'
  expect_clean
  ;;
stop-while-resolving-again)
  # A stop while the name is looked up again answers without waiting for the lookup.
  source "$(dirname "$0")/leak_observer.sh"
  snapshot before
  connect_by_name --resolve-timeout-ms 30000
  drop_dns_and_exit
  expect_dns_questions 1 "the name was not asked again"
  answer=$(timeout 10 "$CTL" call "$SOCK" '{"id":1,"op":"stop"}') || fail "stop did not answer while the name was looked up"
  case "$answer" in *'"ok":true'*) ;; *) fail "stop answered $answer" ;; esac
  expect_answer '{"id":2,"op":"stage"}' '"stage":"disconnected"'
  expect_clean
  ;;
stop-while-keeping)
  # The device of a full tunnel dies; its teardown keeps the blocking. A stop that arrives
  # during it lifts the blocking too, and answers only once it did.
  source "$(dirname "$0")/leak_observer.sh"
  snapshot before
  ADDRESSES=10.77.0.2/32 ENDPOINT_HOST=203.0.113.1 write_config 0.0.0.0/0 51820
  start_daemon
  record_events
  for pause in 0.005 0.01 0.05; do
    start_tunnel ''
    wait_stage connected '"blocking":true'
    probe_all
    expect_arrived "connected"
    child=$(pgrep -P "$DAEMON_PID" wireguard-go) || fail "no wireguard-go child"
    kill -9 "$child"
    sleep "$pause"
    answer=$(call '{"id":3,"op":"stop"}')
    case "$answer" in *'"ok":true'*'"blocking":false'*|*'"blocking":false'*'"ok":true'*) ;;
      *) fail "stop $pause s after the device died answered $answer" ;; esac
    # The answer came once the blocking was gone: everything goes out at once.
    probe_all
    expect_arrived "stop $pause s after the device died" "${OUTSIDE_COUNTERS[@]}"
    expect_answer '{"id":4,"op":"stage"}' '"blocking":false'
    expect_events_end_with '{"blocking":false,"event":"stage","lockdown":false,"stage":"disconnected"}'
  done
  grep -q '"blocking":true,"event":"stage","lockdown":false,"stage":"connecting"' "$DIR/events" ||
    fail "no event told that the blocking went on: $(cat "$DIR/events")"
  expect_clean
  ;;
replace)
  # A start while a full tunnel is up replaces it in place: the blocking never lapses
  # between the two tunnels. Probes go out all the while.
  source "$(dirname "$0")/leak_observer.sh"
  snapshot before
  ADDRESSES=10.77.0.2/32 ENDPOINT_HOST=203.0.113.1 write_config 0.0.0.0/0 51820
  start_daemon
  record_events
  start_tunnel ''
  wait_stage connected '"blocking":true'
  declare -A START; read_counts START
  ip netns exec "$NS_C" bash -c "while :; do python3 '$PROBE' ${LEAK_PROBES[*]}; done" >/dev/null 2>&1 &
  prober=$!
  EXTRA_PIDS+=($prober)
  seen=$(wc -l <"$DIR/events")
  start_tunnel ''
  since_replace() { tail -n +$((seen + 1)) "$DIR/events"; }
  for _ in $(seq 500); do since_replace | grep -q '"stage":"connected"' && break; sleep 0.02; done
  since_replace | grep -q '"stage":"connected"' || fail "the new tunnel did not come up: $(cat "$DIR/events")"
  kill "$prober"; wait "$prober" 2>/dev/null || true
  grep -q "replacing the tunnel in place" "$DIR/daemon.log" || fail "the tunnel was not replaced in place"
  if since_replace | grep -q '"blocking":false'; then fail "the blocking lapsed: $(since_replace)"; fi
  # Nothing left outside the tunnel while one tunnel gave way to the other.
  probe_all
  expect_arrived "between the two tunnels"
  expect_none_since START "while one tunnel replaced the other"
  wait_count_above tunnel-udp "${BEFORE[tunnel-udp]}" || fail "the new tunnel carries nothing"
  expect_answer '{"id":3,"op":"stop"}' '"blocking":false'
  probe_all
  expect_arrived "after stop" "${OUTSIDE_COUNTERS[@]}"
  expect_clean
  ;;
replace-by-name)
  # Replacing a full tunnel whose endpoint is a name: the name is asked while the table
  # kept from the first tunnel blocks, marked as that tunnel's packets were.
  source "$(dirname "$0")/leak_observer.sh" # for start_tunnel
  snapshot before
  connect_by_name
  record_events
  questions=$(wc -l <"$DIR/dns.log")
  start_tunnel ''
  for _ in $(seq 500); do grep -q '"stage":"connected"' "$DIR/events" && break; sleep 0.02; done
  grep -q '"stage":"connected"' "$DIR/events" || fail "the new tunnel did not come up: $(cat "$DIR/events") $(tail -n 5 "$DIR/daemon.log")"
  if grep -q '"blocking":false' "$DIR/events"; then fail "the blocking lapsed: $(cat "$DIR/events")"; fi
  tail -n +$((questions + 1)) "$DIR/dns.log" | grep -q "^10.99.1.2 1 exit.tunnel.test$" ||
    fail "the name was not asked again from outside the tunnel: $(cat "$DIR/dns.log")"
  kill "${EXTRA_PIDS[-2]}" # the pinger
  expect_answer '{"id":1,"op":"stop"}' '"ok":true'
  expect_clean
  ;;
table-vanished)
  # A crash, and the table gone as well (the ruleset flushed, or the run ended between
  # recording the table and loading it): the next run puts it back from the journal, with
  # the tunnel's LAN allowance; from a journal that predates the recorded policy, strictest.
  source "$(dirname "$0")/leak_observer.sh"
  snapshot before
  ADDRESSES=10.77.0.2/32 ENDPOINT_HOST=203.0.113.1 write_config 0.0.0.0/0 51820
  start_daemon
  start_tunnel ',"allowLan":true'
  wait_stage connected '"blocking":true'
  kill -9 "$DAEMON_PID"; wait "$DAEMON_PID" 2>/dev/null || true
  DAEMON_PID=""
  ip netns exec "$NS_C" nft delete table inet tessaro
  start_daemon
  wait_stage noConnection '"blocking":true'
  grep -q "its blocking was gone and is put back" "$DIR/daemon.log" || fail "the vanished table was not put back"
  for _ in $(seq 100); do [ -e "/var/run/wireguard/$WG_C.sock" ] || break; sleep 0.02; done
  probe_all
  expect_arrived "table put back" lan
  kill -9 "$DAEMON_PID"; wait "$DAEMON_PID" 2>/dev/null || true
  DAEMON_PID=""
  python3 - "$DIR/tunnel.json" <<'PY'
import json, sys
with open(sys.argv[1]) as f:
    journal = json.load(f)
assert journal.pop("blockingAllowLan") is True, journal
journal.pop("blockingAddresses"); journal.pop("blockingDns")
with open(sys.argv[1], "w") as f:
    json.dump(journal, f)
PY
  ip netns exec "$NS_C" nft delete table inet tessaro
  start_daemon
  wait_stage noConnection '"blocking":true'
  probe_all
  expect_arrived "put back from an older journal"
  expect_answer '{"id":3,"op":"stop"}' '"blocking":false'
  probe_all
  expect_arrived "after stop" "${OUTSIDE_COUNTERS[@]}"
  expect_clean
  ;;
hand-over)
  # An upgrade as the package runs it: SIGUSR1 to the controller, then the restart's SIGTERM.
  # The old run takes its tunnel down and leaves the table; the new run keeps it until the
  # client reconnects. Probes go out all the while; none may arrive outside.
  source "$(dirname "$0")/leak_observer.sh"
  snapshot before
  ADDRESSES=10.77.0.2/32 ENDPOINT_HOST=203.0.113.1 write_config 0.0.0.0/0 51820
  start_daemon
  start_tunnel ''
  wait_stage connected '"blocking":true'
  declare -A START; read_counts START
  ip netns exec "$NS_C" bash -c "while :; do python3 '$PROBE' ${LEAK_PROBES[*]}; done" >/dev/null 2>&1 &
  prober=$!
  EXTRA_PIDS+=($prober)
  kill -USR1 "$DAEMON_PID"
  kill -TERM "$DAEMON_PID"
  status=0; wait "$DAEMON_PID" || status=$?
  DAEMON_PID=""
  [ "$status" = 0 ] || fail "the controller ended with $status on its hand-over"
  grep -q "handing over to the next run" "$DIR/daemon.log" || fail "the hand-over was not logged"
  ip netns exec "$NS_C" nft list table inet tessaro >/dev/null || fail "the table did not outlive the hand-over"
  ! ip -n "$NS_C" link show "$WG_C" >/dev/null 2>&1 || fail "the tunnel outlived its controller"
  [[ $(ip -n "$NS_C" -4 rule show) != *suppress_prefixlength* ]] || fail "the old run left its rules"
  start_daemon
  wait_stage noConnection '"blocking":true'
  grep -q "its blocking stays" "$DIR/daemon.log" || fail "the new run did not keep the blocking"
  kill "$prober"; wait "$prober" 2>/dev/null || true
  probe_all
  expect_arrived "after the hand-over"
  expect_none_since START "during the hand-over"
  start_tunnel ''
  wait_stage connected '"blocking":true'
  expect_answer '{"id":3,"op":"stop"}' '"blocking":false'
  probe_all
  expect_arrived "after stop" "${OUTSIDE_COUNTERS[@]}"
  expect_clean
  ;;
allow-service)
  # The client's API stays reachable while the tunnel blocks: a name answered outside the
  # tunnel, let out on its TCP port only, followed when it moves, and again after a crash.
  source "$(dirname "$0")/leak_observer.sh"
  ip netns exec "$NS_S" nft add rule inet tsrobs count iifname "vs$TAG" ip daddr 198.51.100.2 tcp dport 5006 \
    counter comment '"other-port"'
  ip netns exec "$NS_S" nft add rule inet tsrobs count iifname "vs$TAG" ip daddr 198.51.100.3 tcp dport 5002 \
    counter comment '"other-address"'
  # The resolver has an address of its own, so its questions are not counted as the LAN's.
  ip -n "$NS_S" addr add 192.0.2.53/24 dev vs$TAG
  serve_name 192.0.2.53 api.tunnel.test 198.51.100.2
  snapshot before
  expect_allowed() { # $1 = address the table must let out
    for _ in $(seq 250); do
      ip netns exec "$NS_C" nft list chain inet tessaro output | grep -q "ip daddr $1 tcp dport 5002 accept" && return
      sleep 0.02
    done
    fail "the table does not let $1 out: $(ip netns exec "$NS_C" nft list table inet tessaro 2>&1)"
  }
  ADDRESSES=10.77.0.2/32 ENDPOINT_HOST=203.0.113.1 write_config 0.0.0.0/0 51820
  service_args=(--handshake-timeout-ms 1500 --allow-service api.tunnel.test:5002 --allow-service-refresh-ms 300)
  start_daemon "${service_args[@]}"
  exit_drops
  start_tunnel ''
  wait_stage noConnection '"blocking":true'
  expect_allowed 198.51.100.2
  probe_all tcp:198.51.100.2:5006 tcp:198.51.100.3:5002
  expect_arrived "failed, the service allowed" tcp
  [ "$(count other-port)" = "${BEFORE[other-port]}" ] || fail "another port of the service's address was let out"
  [ "$(count other-address)" = "${BEFORE[other-address]}" ] || fail "another address was let out"
  # The name moves: the next refresh lets the new address out and the old one no more.
  echo 198.51.100.3 >"$DIR/dns-answer"
  expect_allowed 198.51.100.3
  probe_all tcp:198.51.100.3:5002
  expect_arrived "the service moved"
  wait_count_above other-address "${BEFORE[other-address]}" || fail "the service's new address was not let out"
  # Asked outside the tunnel, from the client's own address.
  if grep -v "^10.99.1.2 " "$DIR/dns.log" | grep -q .; then fail "a question came from elsewhere: $(cat "$DIR/dns.log")"; fi
  # A crash keeps the blocking; the next run lets the service out again.
  kill -9 "$DAEMON_PID"; wait "$DAEMON_PID" 2>/dev/null || true
  DAEMON_PID=""
  start_daemon "${service_args[@]}"
  wait_stage noConnection '"blocking":true'
  expect_allowed 198.51.100.3
  probe_all tcp:198.51.100.3:5002 tcp:198.51.100.2:5006
  expect_arrived "after a crash"
  wait_count_above other-address "${BEFORE[other-address]}" || fail "after a crash: the service was not let out"
  [ "$(count other-port)" = "${BEFORE[other-port]}" ] || fail "after a crash: another port was let out"
  expect_answer '{"id":3,"op":"stop"}' '"blocking":false'
  probe_all
  expect_arrived "after stop" "${OUTSIDE_COUNTERS[@]}"
  expect_clean
  ;;
lockdown)
  # Lockdown with no tunnel up: blocked from the controller's own start (before it answers),
  # across a crash and a restart, and after a tunnel's stop; the allowed service stays
  # reachable, the LAN only when allowed; turning it off lifts the table.
  source "$(dirname "$0")/leak_observer.sh"
  # The tunnel's endpoint is a name: under the lockdown's table it is asked marked with the
  # controller's own mark, from a resolver with an address of its own (not counted as LAN).
  ip -n "$NS_S" addr add 192.0.2.53/24 dev vs$TAG
  serve_name 192.0.2.53 exit.tunnel.test 203.0.113.1
  snapshot before
  ADDRESSES=10.77.0.2/32 ENDPOINT_HOST=exit.tunnel.test write_config 0.0.0.0/0 51820
  start_daemon --allow-service 198.51.100.2:5002
  expect_answer '{"id":1,"op":"setLockdown","enabled":true}' '"blocking":true,"id":1,"lockdown":true,"ok":true'
  [ "$(stat -c %a "$DIR/state")" = 700 ] || fail "the state folder is not root's alone"
  [ "$(stat -c %a "$DIR/state/lockdown.json")" = 600 ] || fail "the lockdown's record is not root's alone"
  expect_answer '{"id":2,"op":"stage"}' '"blocking":true,"id":2,"lockdown":true,"ok":true,"stage":"disconnected"'
  probe_all
  expect_arrived "lockdown" tcp
  expect_answer '{"id":3,"op":"setLockdown","enabled":true,"allowLan":true}' '"lockdown":true,"ok":true'
  probe_all
  expect_arrived "lockdown, LAN allowed" tcp lan
  kill -9 "$DAEMON_PID"; wait "$DAEMON_PID" 2>/dev/null || true
  DAEMON_PID=""
  probe_all
  expect_arrived "lockdown, after a crash" tcp lan
  start_daemon --allow-service 198.51.100.2:5002
  expect_answer '{"id":4,"op":"stage"}' '"blocking":true,"id":4,"lockdown":true,"ok":true,"stage":"disconnected"'
  # SIGTERM lifts it (a removal of the package must not leave the machine cut off); the next
  # start has it back before its socket answers.
  kill -TERM "$DAEMON_PID"; wait "$DAEMON_PID" || fail "the controller ended with an error on SIGTERM"
  DAEMON_PID=""
  ! ip netns exec "$NS_C" nft list table inet tessaro >/dev/null 2>&1 || fail "SIGTERM left the lockdown's table"
  start_daemon --allow-service 198.51.100.2:5002
  ip netns exec "$NS_C" nft list table inet tessaro >/dev/null || fail "the lockdown was not in place when the socket opened"
  probe_all
  expect_arrived "lockdown, after a restart" tcp lan
  # A tunnel under lockdown: its table takes over, and its stop gives way to the lockdown's.
  expect_answer '{"id":5,"op":"setLockdown","enabled":true,"allowLan":false}' '"lockdown":true,"ok":true'
  record_events # the subscriber of this run
  start_tunnel ''
  wait_stage connected '"blocking":true'
  grep -q "^10.99.1.2 1 exit.tunnel.test$" "$DIR/dns.log" || fail "the endpoint's name was not asked outside: $(cat "$DIR/dns.log")"
  expect_answer '{"id":6,"op":"stop"}' '"blocking":true,"id":6,"ok":true'
  probe_all
  expect_arrived "lockdown, after a tunnel's stop" tcp
  if grep -q '"blocking":false' "$DIR/events"; then fail "the blocking lapsed under lockdown: $(cat "$DIR/events")"; fi
  if grep -v '"lockdown":true' "$DIR/events" | grep -q .; then fail "an event without the lockdown: $(cat "$DIR/events")"; fi
  expect_answer '{"id":7,"op":"stop"}' '"error":"no tunnel is up"'
  expect_answer '{"id":8,"op":"setLockdown","enabled":false}' '"blocking":false,"id":8,"lockdown":false,"ok":true'
  probe_all
  expect_arrived "lockdown off" "${OUTSIDE_COUNTERS[@]}"
  expect_clean
  ;;
*) fail "unknown case $CASE" ;;
esac
echo "PASS: $CASE"
