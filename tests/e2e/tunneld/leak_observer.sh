# The leak tests' additions to netns_fixture.sh (sourced after it): addresses outside the
# local ranges and an observer in the server namespace that counts what reaches it.
#
#   client 10.99.1.2, 203.0.113.2, 2001:db8:1::2 --veth-- server (router, exit, observer)
#
# The endpoint is 203.0.113.1 and the "internet" 198.51.100.0/24 and 2001:db8:2::/64 (not
# local networks); 10.99.1.1 stands for the LAN. Counters see packets entering the server
# from the client's link (outside the tunnel) and from the tunnel device.
PROBE="$(dirname "${BASH_SOURCE[0]}")/leak_probe.py"
ip -n "$NS_S" addr add 203.0.113.1/24 dev vs$TAG
ip -n "$NS_C" addr add 203.0.113.2/24 dev vc$TAG
ip -n "$NS_S" addr add 198.51.100.1/24 dev vx$TAG
ip -n "$NS_S" addr add 2001:db8:1::1/64 dev vs$TAG nodad
ip -n "$NS_C" addr add 2001:db8:1::2/64 dev vc$TAG nodad
ip -n "$NS_C" -6 route add default via 2001:db8:1::1

ip netns exec "$NS_S" nft -f - <<RULES
table inet tsrobs {
  chain count {
    type filter hook prerouting priority -400; policy accept;
    iifname "vs$TAG" udp dport 51820 counter comment "transport"
    iifname "vs$TAG" ip daddr 198.51.100.2 udp dport 5001 counter comment "udp"
    iifname "vs$TAG" ip daddr 198.51.100.2 tcp dport 5002 counter comment "tcp"
    iifname "vs$TAG" ip daddr 198.51.100.2 icmp type echo-request counter comment "icmp"
    iifname "vs$TAG" ip daddr 198.51.100.53 udp dport 53 counter comment "dns-udp"
    iifname "vs$TAG" ip daddr 198.51.100.53 tcp dport 53 counter comment "dns-tcp"
    iifname "vs$TAG" ip6 daddr 2001:db8:2::2 udp dport 5003 counter comment "udp6"
    iifname "vs$TAG" ip6 daddr 2001:db8:2::2 icmpv6 type echo-request counter comment "icmp6"
    iifname "vs$TAG" ip daddr 10.99.1.1 udp dport 5004 counter comment "lan"
    iifname "vs$TAG" ip daddr 10.99.1.1 udp dport 53 counter comment "lan-dns"
    iifname "vs$TAG" ip daddr 203.0.113.1 udp dport 5005 counter comment "endpoint"
    iifname "vs$TAG" ip daddr 198.51.100.2 udp sport 68 udp dport 67 counter comment "dhcp"
    iifname "vs$TAG" ip daddr 255.255.255.255 udp sport 68 udp dport 67 counter comment "sentinel"
    iifname "$WG_S" udp dport 5001 counter comment "tunnel-udp"
    iifname "$WG_S" ip daddr 198.51.100.53 udp dport 53 counter comment "tunnel-dns"
  }
  chain exit {
    type filter hook prerouting priority -350; policy accept;
  }
}
RULES

# The probes of every stage: internet UDP, TCP, ICMP, DNS to an outside server, IPv6,
# a LAN address and a LAN resolver, the endpoint from an unmarked socket, and DHCP's ports
# (as root) to an outside address.
LEAK_PROBES=(udp:198.51.100.2:5001 tcp:198.51.100.2:5002 icmp:198.51.100.2 udp:198.51.100.53:53
  tcp:198.51.100.53:53 udp:2001:db8:2::2:5003 icmp6:2001:db8:2::2 udp:10.99.1.1:5004 udp:10.99.1.1:53
  udp:203.0.113.1:5005 dhcp:198.51.100.2:67)
OUTSIDE_COUNTERS=(udp tcp icmp dns-udp dns-tcp udp6 icmp6 lan lan-dns endpoint dhcp)

exit_drops() { ip netns exec "$NS_S" nft add rule inet tsrobs exit iifname "vs$TAG" udp dport 51820 drop; }
exit_answers() { ip netns exec "$NS_S" nft flush chain inet tsrobs exit; }

# Every counter at once, into the array named $1 (name -> packets).
read_counts() {
  local -n into=$1
  local name value
  while read -r name value; do into[$name]=$value; done < <(
    ip netns exec "$NS_S" nft list chain inet tsrobs count |
      sed -n 's/.*packets \([0-9]*\) .*comment "\([a-z0-9-]*\)".*/\2 \1/p')
}

count() { # $1 = counter name
  local -A now; read_counts now
  echo "${now[$1]}"
}

wait_count_above() { # $1 = counter, $2 = value; false when it stays at or below for 5 s
  local -A now
  for _ in $(seq 250); do
    read_counts now
    [ "${now[$1]}" -gt "$2" ] && return 0
    sleep 0.02
  done
  return 1
}

probe() { ip netns exec "$NS_C" python3 "$PROBE" "$@"; }

# Sends every probe (and those given), then a DHCP broadcast that the blocking lets through;
# once that arrived, anything sent before it that was let through has arrived too.
probe_all() {
  read_counts BEFORE
  probe "${LEAK_PROBES[@]}" "$@" "dhcp-broadcast:vc$TAG:67"
  wait_count_above sentinel "${BEFORE[sentinel]}" || fail "the DHCP sentinel did not arrive"
}
declare -A BEFORE

expect_arrived() { # $1 = stage, then counter names that must have grown, the rest must not
  local stage=$1 name; shift
  local -A after; read_counts after
  for name in "${OUTSIDE_COUNTERS[@]}"; do
    case " $* " in
    *" $name "*) wait_count_above "$name" "${BEFORE[$name]}" || fail "$stage: the $name probe did not arrive" ;;
    *) [ "${after[$name]}" = "${BEFORE[$name]}" ] || fail "$stage: the $name probe leaked outside the tunnel" ;;
    esac
  done
  echo "$stage: outside the tunnel arrived only: ${*:-nothing}"
}

expect_none_since() { # $1 = name of an array of counts read earlier, $2 = what happened since
  local -n since=$1
  local -A now; read_counts now
  local name
  for name in "${OUTSIDE_COUNTERS[@]}"; do
    [ "${now[$name]}" = "${since[$name]}" ] || fail "$2: the $name probe leaked outside the tunnel"
  done
}

wait_stage() { # $1 = stage, $2 = fragment the stage answer must also hold, $3 = seconds (15)
  local answer deadline=$((SECONDS + ${3:-15}))
  while [ $SECONDS -lt $deadline ]; do
    answer=$(call '{"id":9,"op":"stage"}')
    case "$answer" in *"\"stage\":\"$1\""*) case "$answer" in *"$2"*) return 0 ;; esac ;; esac
    sleep 0.02
  done
  fail "stage $1 ($2) was not reached: $answer"
}

start_tunnel() { # $1 = extra JSON fields of the start request
  local config; config=$(sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' "$DIR/client.conf" | awk '{ printf "%s\\n", $0 }')
  expect_answer "{\"id\":1,\"op\":\"initialize\",\"name\":\"$WG_C\"}" '"ok":true'
  expect_answer "{\"id\":2,\"op\":\"start\",\"wgQuickConfig\":\"$config\"$1}" '"ok":true'
}
