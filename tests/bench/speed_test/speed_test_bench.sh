#!/usr/bin/env bash
# Speed test accuracy: the client's speed test against tessaro-devpanel's speed-test
# stand-in across a rate-limited link, beside curl moving the same byte counts over the
# same link in the same run.
#
#   client ns (probe, curl) --veth 10.98.1.0/24, rate limit on both ends-- server ns (devpanel)
#
# usage: speed_test_bench.sh PROBE DEVPANEL
#   SPEED_BENCH_ROUNDS (default 3), SPEED_BENCH_RATE (default 50mbit),
#   SPEED_BENCH_DELAY (one-way delay where netem exists, default 5ms)
set -euo pipefail

PROBE=$1 DEVPANEL=$2
ROUNDS=${SPEED_BENCH_ROUNDS:-3}
RATE=${SPEED_BENCH_RATE:-50mbit}
DELAY=${SPEED_BENCH_DELAY:-5ms}
DOWN_BYTES=20000000 UP_BYTES=10000000  # the client's transfers

skip() { echo "SKIP: $*"; exit 0; }
fail() { echo "FAIL: $*"; exit 1; }

[ "$(id -u)" = 0 ] || skip "needs root to create network namespaces"
for tool in ip tc curl; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

TAG=$(printf '%x' $(( ($$ * 32768 + RANDOM) % 16777216 )))
NS_C=tsp-$TAG-c NS_S=tsp-$TAG-s
DIR=$(mktemp -d /tmp/speed-bench.XXXXXX)
PANEL_PID=""

cleanup() {
  local status=$?
  if [ $status -ne 0 ] && [ -f "$DIR/devpanel.log" ]; then
    echo "--- devpanel log"; tail -20 "$DIR/devpanel.log"
  fi
  if [ -n "$PANEL_PID" ]; then kill "$PANEL_PID" 2>/dev/null; wait "$PANEL_PID" 2>/dev/null; fi || true
  ip netns del "$NS_C" 2>/dev/null || true
  ip netns del "$NS_S" 2>/dev/null || true
  rm -rf "$DIR"
  exit $status
}
trap cleanup EXIT

ip netns add "$NS_C" 2>/dev/null || skip "cannot create network namespaces here"
ip netns add "$NS_S"
ip -n "$NS_C" link set lo up
ip -n "$NS_S" link set lo up
ip link add vc$TAG netns "$NS_C" type veth peer name vs$TAG netns "$NS_S"
ip -n "$NS_C" addr add 10.98.1.2/24 dev vc$TAG
ip -n "$NS_S" addr add 10.98.1.1/24 dev vs$TAG
ip -n "$NS_C" link set vc$TAG up
ip -n "$NS_S" link set vs$TAG up
# Egress of both ends: the server's limits the download, the client's the upload. netem
# where the kernel has it (rate and delay), else a token bucket (rate only).
SHAPER=""
for end in "$NS_C vc$TAG" "$NS_S vs$TAG"; do
  set -- $end
  if [ "$SHAPER" != tbf ] && tc -n "$1" qdisc add dev "$2" root netem rate "$RATE" delay "$DELAY" limit 10000 2>/dev/null; then
    SHAPER=netem
  elif [ "$SHAPER" != netem ] && tc -n "$1" qdisc add dev "$2" root tbf rate "$RATE" burst 64kb latency 100ms 2>/dev/null; then
    SHAPER=tbf DELAY=0ms
  else
    skip "tc cannot shape the link (neither netem nor tbf is available)"
  fi
done

ip netns exec "$NS_S" "$DEVPANEL" --listen 127.0.0.1:0 --db "$DIR/devpanel.sqlite" --demo-account "" \
  --no-ip-lookup --no-oauth --speed-test-listen 10.98.1.1:8789 >"$DIR/devpanel.log" 2>&1 &
PANEL_PID=$!
ORIGIN=http://10.98.1.1:8789
in_client() { ip netns exec "$NS_C" "$@"; }
for _ in $(seq 200); do
  in_client curl -s -o /dev/null --max-time 1 "$ORIGIN/generate_204" && break
  kill -0 "$PANEL_PID" 2>/dev/null || fail "the devpanel did not start"
  sleep 0.05
done
in_client curl -s -o /dev/null --max-time 1 "$ORIGIN/generate_204" || fail "the speed-test stand-in does not answer"
head -c "$UP_BYTES" /dev/zero >"$DIR/upload.bin"

mbps() { awk '{ printf "%.3f", $1 * 8 / 1e6 }'; }  # curl's bytes per second
curl_down() {
  in_client curl -s -o /dev/null -w '%{speed_download}' "$ORIGIN/__down?bytes=$DOWN_BYTES" | mbps
}
curl_up() {
  # No "Expect: 100-continue" pause: the body goes at once, as the client sends it.
  in_client curl -s -o /dev/null -w '%{speed_upload}' -H 'Expect:' \
    -H 'Content-Type: application/octet-stream' --data-binary @"$DIR/upload.bin" "$ORIGIN/__up" | mbps
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "speed test accuracy: $ROUNDS rounds, link $RATE each way ($SHAPER), $DELAY one-way delay, devpanel stand-in"
: >"$DIR/client-down"; : >"$DIR/client-up"; : >"$DIR/curl-down"; : >"$DIR/curl-up"
for _ in $(seq "$ROUNDS"); do
  result=$(in_client env QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='*.info=false' "$PROBE" "$ORIGIN") \
    || fail "the client's speed test failed: $result"
  read -r _ down _ up _ _ <<<"$result"
  echo "$down" >>"$DIR/client-down"; echo "$up" >>"$DIR/client-up"
  curl_down >>"$DIR/curl-down"; echo >>"$DIR/curl-down"
  curl_up >>"$DIR/curl-up"; echo >>"$DIR/curl-up"
done

report() { # $1 = direction, $2 = client file, $3 = curl file
  local c k
  c=$(median <"$2"); k=$(median <"$3")
  printf '%-9s client median %8.2f Mbit/s (runs: %s)\n' "$1" "$c" "$(tr '\n' ' ' <"$2")"
  printf '%-9s curl   median %8.2f Mbit/s (runs: %s)\n' "" "$k" "$(tr '\n' ' ' <"$3")"
  awk -v c="$c" -v k="$k" -v d="$1" 'BEGIN { printf "%-9s client / curl: %.3f (goal: within 5%%, 0.950 to 1.050)\n", d, c / k }'
}
report download "$DIR/client-down" "$DIR/curl-down"
report upload "$DIR/client-up" "$DIR/curl-up"
