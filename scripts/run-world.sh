# A small world of network namespaces in which pressing Connect reaches a real exit.
# Sourced by run.sh when it runs as root; every command runs by argument vector.
#
#   internet ns (IP lookup)  --  exit ns (WireGuard exit, devpanel, NAT)  --  client ns (tunneld, client)
#
# The client's compiled-in addresses (127.0.0.1:8787 API, :8788 IP lookup, :8789 speed
# test, :8790 OAuth) are translated inside the client namespace to the exit's and the
# internet's addresses, so they take the tunnel once it is up: the address the lookup
# reports changes from the client's own to the exit's. Names carry the script's process
# id, so a second run or a test beside it does not meet this one. The world's controller
# listens on a socket of its own (the client is pointed at it), so a controller installed
# on this host, or another run's, is neither used nor disturbed.

world_id=$(($$ % 100000))
world_net=$(($$ % 250 + 1))
world_exit_ns=tessaro-run-exit-$world_id
world_internet_ns=tessaro-run-internet-$world_id
world_client_ns=tessaro-run-client-$world_id
world_exit_wg=trw$world_id
world_run=/run/tessaro-run-$world_id
world_controller_socket=$world_run/tunneld.sock
world_made=()

# Sets world_missing to why this machine cannot host the world, or to nothing (then the
# first namespace exists already).
world_check() {
  local tool
  world_missing=""
  for tool in ip wg wireguard-go nft setpriv; do
    command -v "$tool" >/dev/null || { world_missing="$tool is missing (scripts/install-deps.sh)"; return; }
  done
  [ -e /dev/net/tun ] || { world_missing="/dev/net/tun is missing"; return; }
  ip netns add "$world_exit_ns" 2>/dev/null || { world_missing="this machine does not allow network namespaces"; return; }
  world_made+=("netns:$world_exit_ns")
}

# Address of host $2 on link $1 (1: exit to internet, 2: exit to client).
world_addr() { echo "10.$((76 + $1)).$world_net.$2"; }

# Runs argv in namespace $1, ended with this script.
world_in() {
  local ns=$1
  shift
  ip netns exec "$ns" setpriv --pdeathsig TERM -- "$@"
}

world_step() {
  "$@" >>"$logs/world.log" 2>&1 || { echo "run: building the world failed at: $*"; return 1; }
}

world_build() {
  local key xi ix xc cx
  xi=trxi$world_id ix=trix$world_id xc=trxc$world_id cx=trcx$world_id
  : >"$logs/world.log"
  world_step ip netns add "$world_internet_ns" || return 1
  world_made+=("netns:$world_internet_ns")
  world_step ip netns add "$world_client_ns" || return 1
  world_made+=("netns:$world_client_ns")
  # The controller's socket and journal, in a root-owned folder no one else can write.
  world_step install -d -m 0755 "$world_run" || return 1
  world_made+=("dir:$world_run")
  # The client namespace gets a resolver file of its own, so nothing it does touches the host's.
  mkdir -p "/etc/netns/$world_client_ns"
  world_made+=("dir:/etc/netns/$world_client_ns")
  echo "nameserver $(world_addr 1 1)" >"/etc/netns/$world_client_ns/resolv.conf"

  local ns
  for ns in "$world_exit_ns" "$world_internet_ns" "$world_client_ns"; do
    world_step ip -n "$ns" link set lo up || return 1
  done
  world_step ip -n "$world_exit_ns" link add "$xi" type veth peer name "$ix" netns "$world_internet_ns" || return 1
  world_step ip -n "$world_exit_ns" addr add "$(world_addr 1 2)/30" dev "$xi" || return 1
  world_step ip -n "$world_exit_ns" link set "$xi" up || return 1
  world_step ip -n "$world_internet_ns" addr add "$(world_addr 1 1)/30" dev "$ix" || return 1
  world_step ip -n "$world_internet_ns" link set "$ix" up || return 1
  # The internet answers the client's own address through the exit, untranslated.
  world_step ip -n "$world_internet_ns" route add "$(world_addr 2 0)/30" via "$(world_addr 1 2)" || return 1

  world_step ip -n "$world_exit_ns" link add "$xc" type veth peer name "$cx" netns "$world_client_ns" || return 1
  world_step ip -n "$world_exit_ns" addr add "$(world_addr 2 1)/30" dev "$xc" || return 1
  world_step ip -n "$world_exit_ns" link set "$xc" up || return 1
  world_step ip -n "$world_client_ns" addr add "$(world_addr 2 2)/30" dev "$cx" || return 1
  world_step ip -n "$world_client_ns" link set "$cx" up || return 1
  world_step ip -n "$world_client_ns" route add default via "$(world_addr 2 1)" || return 1

  # The exit: a WireGuard device owning the pool's first address, forwarding, and NAT for
  # the tunnels only.
  key=$(wg genkey)
  world_step ip netns exec "$world_exit_ns" wireguard-go "$world_exit_wg" || return 1
  world_made+=("wg:$world_exit_wg")
  world_step ip netns exec "$world_exit_ns" wg set "$world_exit_wg" private-key /dev/stdin listen-port 51820 \
    <<<"$key" || return 1
  world_step ip -n "$world_exit_ns" addr add 10.66.0.1/16 dev "$world_exit_wg" || return 1
  world_step ip -n "$world_exit_ns" link set "$world_exit_wg" up || return 1
  world_step ip netns exec "$world_exit_ns" sysctl -qw net.ipv4.ip_forward=1 || return 1
  world_step ip netns exec "$world_exit_ns" nft -f - <<NFT || return 1
table ip tessaro_run {
  chain postrouting {
    type nat hook postrouting priority 100; policy accept;
    ip saddr 10.66.0.0/16 oifname "$xi" masquerade
  }
}
NFT

  # The client: loopback addresses of the services go out to the world.
  local api=$(world_addr 1 2) internet=$(world_addr 1 1)
  world_step ip netns exec "$world_client_ns" sysctl -qw net.ipv4.conf.all.route_localnet=1 \
    net.ipv4.conf.default.route_localnet=1 || return 1
  world_step ip netns exec "$world_client_ns" nft -f - <<NFT || return 1
table ip tessaro_run {
  chain output {
    type nat hook output priority -100; policy accept;
    ip daddr 127.0.0.1 tcp dport { 8787, 8789, 8790 } dnat to $api
    ip daddr 127.0.0.1 tcp dport 8788 dnat to $internet
  }
  chain postrouting {
    type nat hook postrouting priority 100; policy accept;
    ip saddr 127.0.0.1 oifname != "lo" masquerade
  }
}
NFT
}

# Starts the devpanel with its exit in the exit namespace and the IP lookup in the
# internet namespace; their process ids go to `pids`.
world_start_services() {
  local panel_pid controller_pid
  world_in "$world_exit_ns" build/devpanel/tessaro-devpanel --listen "0.0.0.0:8787" \
    --no-ip-lookup --speed-test-listen "0.0.0.0:8789" --oauth-listen "0.0.0.0:8790" \
    --public-url "http://127.0.0.1:8787" \
    --exit-interface "$world_exit_wg" --exit-endpoint "$(world_addr 2 1):51820" --address-pool 10.66.0.0/16 \
    >"$logs/devpanel.out" 2>"$logs/devpanel.log" &
  panel_pid=$!
  pids+=($!)
  world_in "$world_internet_ns" build/devpanel/tessaro-devpanel --listen 127.0.0.1:0 --db "$logs/internet.sqlite" \
    --demo-account "" --no-speed-test --no-oauth --ip-lookup-listen "0.0.0.0:8788" \
    >"$logs/internet.out" 2>"$logs/internet.log" &
  pids+=($!)
  world_in "$world_client_ns" build/tunneld/tessaro-tunneld --socket "$world_controller_socket" \
    --journal "$world_run/tunnel.json" --state-dir "$world_run/state" >"$logs/tunneld.log" 2>&1 &
  controller_pid=$!
  pids+=($!)
  world_await "$panel_pid" "api listening" "$logs/devpanel.out" \
    || { echo "run: tessaro-devpanel did not start in the exit namespace, see $logs/devpanel.log"; return 1; }
  # The client asks the controller for its stage at once: it must be listening by then.
  world_await "$controller_pid" "listening on $world_controller_socket" "$logs/tunneld.log" \
    || { echo "run: tessaro-tunneld did not start in the client namespace, see $logs/tunneld.log"; return 1; }
}

# Waits up to 10 s for process $1 to write line $2 into file $3; false when it ended or did not.
world_await() {
  local _
  for _ in $(seq 100); do
    grep -qF -- "$2" "$3" 2>/dev/null && return 0
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Removes what world_build made, newest first. Deleting the exit device ends its
# wireguard-go; deleting a namespace takes its veth ends and tables with it.
world_teardown() {
  local i item
  for ((i = ${#world_made[@]} - 1; i >= 0; i--)); do
    item=${world_made[i]}
    case $item in
      wg:*) ip -n "$world_exit_ns" link del "${item#wg:}" 2>/dev/null || true ;;
      netns:*) ip netns del "${item#netns:}" 2>/dev/null || true ;;
      dir:*) rm -rf -- "${item#dir:}" ;;
    esac
  done
  world_made=()
}
