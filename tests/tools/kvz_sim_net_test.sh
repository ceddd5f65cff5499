#!/usr/bin/env bash
# kvz-sim's network game: the demo folder's sim\net_host.txt and sim\net_join.txt, run together
# as two processes in two game folders, host, join, start the network demo mission and play two
# turns; both end with the same hash and the same state, in which both moved tanks stand where
# they went and the second computer's new tank (created by the host) where it asked for it,
# though a hostile sender throws a table of malformed and foreign datagrams at the host
# meanwhile. At the same time, on a /24 of its own, once more with loss, duplication, reordering
# and delay injected into what each process sends; and on a third, a computer's `net discover`
# finds the host, whose await of a second player times out with status 2. The hostile sender
# also replays a data datagram the client sent, captured on the loopback, byte for byte and
# with its SafeID under a new data id, from the client's address and port and from another port
# (where packets can be captured: kvz_sim_net_replay.pl). The addresses are the
# part's own /24 of the loopback (the scripts' 127.0.0.x replaced), so parts and runs at the same
# time do not meet; every process has a wall-clock limit and every await a timeout.
# Usage: kvz_sim_net_test.sh PATH_TO_MKDEMO PATH_TO_KVZ_SIM
set -euo pipefail
mkdemo=$1
sim=$2
# shellcheck source=kvz_sim_net_folders.sh
source "$(dirname "$0")/kvz_sim_net_folders.sh"
net_folders join
sides=(host join)
# The two computers' scripts for $net in $work, sim\run.txt, with the state written after the hash.
scripts() {
  local side
  for side in host join; do
    sed -e "s/127\.0\.0\./$net./g" -e 's/^hash$/hash\ndump state.txt/' "$work/$side/sim/net_$side.txt" > "$work/$side/sim/run.txt"
  done
}

# The bytes of a little-endian u32 and of a datagram header (type, destination, source, id,
# length, tag) as printf escapes.
u32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
header() { printf '%s%s%s%s\\x%02x\\x%02x\\x%02x\\x00' "$(u32 "$1")" "$(u32 "$2")" "$(u32 "$3")" "$(u32 "$4")" $(($5 & 255)) $(($5 >> 8)) "$6"; }
# A hostile sender on the loopback: a table of malformed and foreign datagrams to the host's game
# and discovery ports while the game runs.
hostile() {
  local port bytes
  for port in 3000 6002; do
    for bytes in \
      '\x03\x00\x00\x00\x07\x00' \
      "$(header 3 7 0 1 100 0)\\x01\\x02" \
      "$(header 3 7 99 2 0 0)" \
      "$(header 3 5000 0 3 0 0)" \
      "$(header 3 7 0 4 0 85)\\x01" \
      "$(header 3 7 0 5000 0 0)" \
      "$(header 0 7 0 6 650 0)\\x60\\xea$(printf '\\x41%.0s' {1..648})" \
      "$(header 13 0 7 100 4 0)\\x7f\\x00\\x00\\x01" \
      "$(header 15 7 12 7 4 0)\\x00\\x00\\x00\\x00"; do
      # shellcheck disable=SC2059
      printf "$bytes" > "/dev/udp/$net.1/$port" 2> /dev/null || true
    done
    head -c 1400 /dev/zero > "/dev/udp/$net.1/$port" 2> /dev/null || true
  done
}

# Both computers, each with its options; fails unless both end well with one hash. A third
# argument "hostile" sends the hostile table to the host during the game.
play() {
  rm -f "$work/host/state.txt" "$work/join/state.txt"
  pids=()
  if [ "${3:-}" = hostile ]; then
    # The replays of a captured data datagram of the client (kvz_sim_net_replay.pl).
    perl "$(dirname "$0")/kvz_sim_net_replay.pl" "$net.1" "$net.2" 5 60 > "$work/replay.out" 2>&1 &
    replay=$!
    pids+=("$replay")
    # The capture must watch before the client's first datagram.
    net_await_line "$work/replay.out" 'replay: watching' "$replay" ||
      grep -qx 'replay: no capture' "$work/replay.out" || net_fail "the replaying sender did not start"
  fi
  rm -f "$work/host/logs/net.log"
  # shellcheck disable=SC2086
  timeout 90 "$sim" "$work/host" 'sim\run.txt' --bind "$net.1" $1 > "$work/host.out" 2> "$work/host.err" &
  host_pid=$!
  pids+=("$host_pid")
  net_await_host "$host_pid"
  # shellcheck disable=SC2086
  timeout 90 "$sim" "$work/join" 'sim\run.txt' --bind "$net.2" $2 > "$work/join.out" 2> "$work/join.err" &
  join_pid=$!
  pids+=("$join_pid")
  if [ "${3:-}" = hostile ]; then
    # Thrown at the host once the game runs: the client has said it is ready.
    net_await_line "$work/host/logs/net.log" 'Net: Receive NETMSG_READY from client (NetID == 0)' "$host_pid" ||
      net_fail "the client never joined the host's game"
    hostile
  fi
  local host=0 join=0 replayed=0
  wait "$host_pid" || host=$?
  wait "$join_pid" || join=$?
  [ "${3:-}" = hostile ] && { wait "$replay" || replayed=$?; }
  pids=()
  if [ "$host" != 0 ] || [ "$join" != 0 ] || [ "$replayed" != 0 ]; then
    echo "host $host, join $join, replay $replayed" >&2
    cat "$work/host.out" "$work/host.err" "$work/join.out" "$work/join.err" >&2
    [ "${3:-}" = hostile ] && cat "$work/replay.out" >&2
    exit 1
  fi
  if [ "${3:-}" = hostile ]; then
    if grep -qx 'replay: no capture' "$work/replay.out"; then
      echo "kvz-sim net: the replayed datagrams skipped, no packet capture here (root or CAP_NET_RAW)"
    else
      # The data datagram again is dropped by the transport as delivered already; its message
      # under a new data id reaches the driver, whose SafeID check drops it; the same from
      # another port of the client's address does not get past the transport.
      grep -Eqx 'replay: data id [0-9]+' "$work/replay.out"
      grep -Eqx 'replay: setup id [0-9]+' "$work/replay.out"
      grep -Eqx 'replay: other port id [0-9]+' "$work/replay.out"
      [ "$(grep -c 'NDRV: Receive: data skiped (already received)' "$work/host/logs/net.log")" = 1 ]
      grep -qF "Net: Dropped datagram from $net.2: source net id of a player at another address" \
        "$work/host/logs/net.log"
    fi
  fi
  local hash
  hash=$(grep '^hash ' "$work/host.out")
  [[ $hash =~ ^hash\ [0-9a-f]{16}$ ]]
  [ "$hash" = "$(grep '^hash ' "$work/join.out")" ]
  diff -u "$work/host/state.txt" "$work/join/state.txt"
  # Player 0's first tank went 64 units east in two turns, player 1's 32 in one; the others stand.
  grep -Eq '^turn 2 alliance 1 paused 0$' "$work/host/state.txt"
  grep -Eq '^0x00000003 owner 0 type [0-9]+ x -141(3[5-9]|4[0-9]) z -142(0[0-9]|1[0-2]) ' "$work/host/state.txt"
  grep -Eq '^0x10000003 owner 1 type [0-9]+ x -131(4[5-9]|5[0-9]) z -142(0[0-9]|1[0-2]) ' "$work/host/state.txt"
  grep -Eq '^0x00000004 owner 0 type [0-9]+ x -14208 ' "$work/host/state.txt"
  # The second computer's new tank, created by the host, bound to its name where it asked.
  grep -Eq '^0x1[0-9a-f]{7} owner 1 type [0-9]+ x -13(09[5-9]|10[0-2]) z -1(399[5-9]|400[0-2]) facing 4 ' \
    "$work/host/state.txt"
  grep -Eq '^t=[0-9.]+ extra x=-13(09[5-9]|10[0-2]) z=-1(399[5-9]|400[0-2]) ' "$work/join.out"
}

# Discovery through the list of addresses, and a second host on the host's address; the host (its
# start table written first) stays until the test says the asking is over (the file "asked"; on a
# loaded machine each asking program takes seconds to start), then gives up its await of a second
# player with status 2.
discovery() {
  printf 'net slot 0 0 0\nnet slot 1 1 1\nnet host Host netdemo netdemo\nnet await file asked 240\nnet await players 2 1\n' \
    > "$work/host/sim/alone.txt"
  printf 'net discover\n' > "$work/join/sim/discover.txt"
  timeout 300 "$sim" "$work/host" 'sim\alone.txt' --bind "$net.1" > "$work/host.out" 2> "$work/host.err" &
  pids=($!)
  # Asked again until the host listens (its start takes a while on a loaded machine), 20 times at most.
  found=0
  for ((attempt = 0; attempt < 20 && found == 0; ++attempt)); do
    sleep 0.5
    timeout 30 "$sim" "$work/join" 'sim\discover.txt' --bind "$net.3" --discovery "$net.1" > "$work/join.out"
    grep -qx "server Host $net.1 0" "$work/join.out" && found=1
  done
  [ "$found" = 1 ] || { echo "discovery: the host was not found"; cat "$work/host.out" "$work/host.err"; return 1; }
  # A second host on the listening host's address cannot open the game's ports: it says so and
  # stops, rather than waiting for players that could never reach it.
  printf 'net slot 0 0 0\nnet host Second netdemo netdemo\nnet await players 2 60\n' > "$work/join/sim/second.txt"
  status=0
  timeout 90 "$sim" "$work/join" 'sim\second.txt' --bind "$net.1" > "$work/second.out" 2> "$work/second.err" || status=$?
  : > "$work/host/asked"
  if [ "$status" != 1 ] ||
    ! grep -qx "kvz-sim: line 2: the game's ports cannot be opened (does another program hold them?)" "$work/second.err"; then
    echo "discovery: the second host ended with status $status"
    cat "$work/second.out" "$work/second.err"
    return 1
  fi
  status=0
  wait "${pids[0]}" || status=$?
  pids=()
  if [ "$status" != 2 ] || ! grep -qx 'timeout players 2' "$work/host.out" ||
    ! grep -qx 'kvz-sim: line 5: net await players 2 timed out' "$work/host.err"; then
    echo "discovery: the host ended with status $status"
    cat "$work/host.out" "$work/host.err"
    return 1
  fi
}

# The three parts at once, each in folders of its own and on a /24 of its own: they spend their
# time waiting on the game's clock (the moves, the resends under faults, the host's await running
# out), so one after the other they took three times as long.
part() {
  case $1 in
    hostile)
      scripts
      play "" "" hostile
      ;;
    faults)
      scripts
      play "--net-faults seed=7,loss=0.1,dup=0.05,reorder=0.1,delay=0-50" \
        "--net-faults seed=8,loss=0.1,dup=0.05,reorder=0.1,delay=0-50"
      ;;
    discovery) discovery ;;
  esac
}
net_at_once part hostile faults discovery
echo "kvz-sim net: ok"

# The start table's entries are checked: an alliance outside 0..1 stops the script with its
# reason, and a ninth entry finds no room.
printf 'net slot 0 0 0\nnet slot 1 2 1\n' > "$work/join/sim/slot.txt"
if timeout 30 "$sim" "$work/join" 'sim\slot.txt' > /dev/null 2> "$work/slot.err"; then
  echo "kvz_sim_net_test: a slot of alliance 2 was taken" >&2
  exit 1
fi
grep -q 'alliance 2 is not 0 or 1' "$work/slot.err"
for k in 0 1 2 3 4 5 6 7 8; do echo "net slot $k 0 $((k % 8))"; done > "$work/join/sim/slot.txt"
if timeout 30 "$sim" "$work/join" 'sim\slot.txt' > /dev/null 2> "$work/slot.err"; then
  echo "kvz_sim_net_test: a ninth slot was taken" >&2
  exit 1
fi
grep -q 'the start table holds eight players already' "$work/slot.err"
