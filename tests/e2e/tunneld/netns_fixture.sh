# Shared by the end-to-end tests and the benchmarks of tessaro-tunneld (sourced, not run):
#
#   client ns (controller) --veth 10.99.1.0/24-- server ns (wireguard-go peer) --veth 10.99.2.0/24-- outside ns
#
# The outside namespace has a route back only to the tunnel's addresses, so reaching it from
# the client proves the traffic went through the tunnel and left through the server.
# Expects DAEMON and CTL; exits 77 (skipped) where the machine cannot do this.
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

[ "$(id -u)" = 0 ] || skip "needs root to create network namespaces"
[ -c /dev/net/tun ] || skip "/dev/net/tun is not available"
for tool in ip wg wireguard-go ping nft python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

TAG=$(printf '%x' $(( ($$ * 32768 + RANDOM) % 16777216 )))
NS_C=tsr-$TAG-c NS_S=tsr-$TAG-s NS_O=tsr-$TAG-o
WG_C=tsc$TAG WG_S=tss$TAG
DIR=$(mktemp -d /tmp/tunneld-e2e.XXXXXX)
SOCK=$DIR/tunneld.sock
DAEMON_PID=""
EXTRA_PIDS=()  # other processes the caller starts, stopped at exit

cleanup() {
  local status=$?
  if [ $status -ne 0 ] && [ $status -ne 77 ] && [ -f "$DIR/daemon.log" ]; then
    echo "--- controller log"; cat "$DIR/daemon.log"
  fi
  if [ -n "$DAEMON_PID" ]; then kill -9 "$DAEMON_PID" 2>/dev/null; wait "$DAEMON_PID" 2>/dev/null; fi || true
  for pid in "${EXTRA_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for ns in "$NS_C" "$NS_S" "$NS_O"; do ip netns del "$ns" 2>/dev/null || true; done
  rm -f "/var/run/wireguard/$WG_C.sock" "/var/run/wireguard/$WG_S.sock"
  rm -rf "$DIR" "/etc/netns/$NS_C"
  rmdir /etc/netns 2>/dev/null || true
  exit $status
}
trap cleanup EXIT

ip netns add "$NS_C" 2>/dev/null || skip "cannot create network namespaces here"
ip netns add "$NS_S"
ip netns add "$NS_O"
for ns in "$NS_C" "$NS_S" "$NS_O"; do
  ip -n "$ns" link set lo up
  # No duplicate address detection: link-local addresses are final at once, so the
  # before/after comparison sees no "tentative" flags change.
  ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0
done
ip link add vc$TAG netns "$NS_C" type veth peer name vs$TAG netns "$NS_S"
ip link add vo$TAG netns "$NS_O" type veth peer name vx$TAG netns "$NS_S"
ip -n "$NS_C" addr add 10.99.1.2/24 dev vc$TAG
ip -n "$NS_S" addr add 10.99.1.1/24 dev vs$TAG
ip -n "$NS_S" addr add 10.99.2.1/24 dev vx$TAG
ip -n "$NS_O" addr add 10.99.2.2/24 dev vo$TAG
ip -n "$NS_C" link set vc$TAG up
ip -n "$NS_S" link set vs$TAG up
ip -n "$NS_S" link set vx$TAG up
ip -n "$NS_O" link set vo$TAG up
ip -n "$NS_C" route add default via 10.99.1.1
ip -n "$NS_O" route add 10.77.0.0/24 via 10.99.2.1
ip netns exec "$NS_S" sysctl -qw net.ipv4.ip_forward=1

# The server: a real WireGuard peer made with wireguard-go and wg.
umask 077
wg genkey >"$DIR/server.key"; wg pubkey <"$DIR/server.key" >"$DIR/server.pub"
wg genkey >"$DIR/client.key"; wg pubkey <"$DIR/client.key" >"$DIR/client.pub"
ip netns exec "$NS_S" env WG_PROCESS_FOREGROUND=1 wireguard-go -f "$WG_S" >/dev/null 2>&1 &
for _ in $(seq 200); do [ -S "/var/run/wireguard/$WG_S.sock" ] && break; sleep 0.01; done
ip netns exec "$NS_S" wg set "$WG_S" private-key "$DIR/server.key" listen-port 51820 \
  peer "$(cat "$DIR/client.pub")" allowed-ips 10.77.0.2/32,fd77::2/128
ip -n "$NS_S" addr add 10.77.0.1/24 dev "$WG_S"
ip -n "$NS_S" addr add fd77::1/64 dev "$WG_S"
ip -n "$NS_S" link set "$WG_S" up

write_config() { # $1 = AllowedIPs, $2 = port, $3 = extra [Interface] lines
  cat >"$DIR/client.conf" <<CONF
# made by the end-to-end test
[Interface]
PrivateKey = $(cat "$DIR/client.key")
Address = ${ADDRESSES:-10.77.0.2/32, fd77::2/128}
${CONFIG_DNS-DNS = 10.77.0.1, tunnel.test}
${3:-}

[Peer]
PublicKey = $(cat "$DIR/server.pub")
AllowedIPs = $1
Endpoint = ${ENDPOINT_HOST:-10.99.1.1}:$2
CONF
}

start_daemon() {
  ip netns exec "$NS_C" "$DAEMON" --socket "$SOCK" --journal "$DIR/tunnel.json" --state-dir "$DIR/state" --allow-group root \
    --poll-interval-ms 20 --monitor-interval-ms 100 "$@" >>"$DIR/daemon.log" 2>&1 &
  DAEMON_PID=$!
  "$CTL" wait-socket "$SOCK" 10000 || fail "the controller did not open its socket"
}

call() { "$CTL" call "$SOCK" "$1"; }

snapshot() {
  {
    ip -n "$NS_C" -o link show | sed -e 's/ qlen [0-9]*//'
    ip -n "$NS_C" -o addr show
    ip -n "$NS_C" -4 rule show; ip -n "$NS_C" -6 rule show
    ip -n "$NS_C" -4 route show table all; ip -n "$NS_C" -6 route show table all
    ip netns exec "$NS_C" nft list ruleset 2>/dev/null || true
    ip netns exec "$NS_C" cat /proc/sys/net/ipv4/conf/all/src_valid_mark
    ls /var/run/wireguard/ 2>/dev/null | grep -F "$WG_C" || true
    for f in /etc/resolv.conf /run/resolvconf/resolv.conf /run/systemd/resolve/resolv.conf; do
      [ -e "$f" ] && md5sum "$f"
    done
    true
  } >"$DIR/$1"
}

expect_clean() {
  snapshot after
  diff -u "$DIR/before" "$DIR/after" || fail "the tunnel left residue"
  [ ! -e "$DIR/tunnel.json" ] || fail "the journal was left behind"
}

expect_answer() { # $1 = request, $2 = fragment of the answer
  local answer; answer=$(call "$1")
  case "$answer" in *"$2"*) ;; *) fail "'$1' answered '$answer', expected '$2'" ;; esac
}

connect() { # $1 = expected final stage
  local result; result=$("$CTL" connect "$SOCK" "$WG_C" "$DIR/client.conf" 20000) || fail "connect: $result"
  echo "start -> $result"
  [ "${result%% *}" = "$1" ] || fail "reached '$result', expected $1"
}

check_no_secrets_logged() {
  if grep -qF "$(cat "$DIR/client.key")" "$DIR/daemon.log"; then fail "the private key was logged"; fi
}

# Handshake answers the server sent (WireGuard message type 2 leaving its port), counted
# from the first call: a fresh handshake of the client shows here whatever the client's
# own record of it says.
handshake_answers() {
  if ! ip netns exec "$NS_S" nft list table inet tsrhs >/dev/null 2>&1; then
    ip netns exec "$NS_S" nft -f - <<RULES
table inet tsrhs {
  chain out { type filter hook output priority 0; policy accept; udp sport 51820 @th,64,8 2 counter; }
}
RULES
  fi
  ip netns exec "$NS_S" nft list chain inet tsrhs out | sed -n 's/.*packets \([0-9]*\) .*/\1/p'
}

expect_fresh_handshake() { # $1 = answers counted before the cause, $2 = the cause
  local _
  for _ in $(seq 250); do [ "$(handshake_answers)" -gt "$1" ] && break; sleep 0.02; done
  [ "$(handshake_answers)" -gt "$1" ] || fail "$2: no fresh handshake within 5 s"
  # The keepalive that provoked it is put back (off here) once the controller saw it complete.
  for _ in $(seq 250); do
    [ "$(ip netns exec "$NS_C" wg show "$WG_C" persistent-keepalive | cut -f2)" = off ] && break
    sleep 0.02
  done
  [ "$(ip netns exec "$NS_C" wg show "$WG_C" persistent-keepalive | cut -f2)" = off ] ||
    fail "$2: the provoking keepalive stayed on"
  expect_answer '{"id":8,"op":"stage"}' '"stage":"connected"'
  ip netns exec "$NS_C" ping -c 1 -W 2 10.77.0.1 >/dev/null || fail "$2: no ping across the tunnel afterwards"
  echo "$2: fresh handshake"
}
