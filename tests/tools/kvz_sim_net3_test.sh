#!/usr/bin/env bash
# Three kvz-sim computers play the network demo mission: the demo folder's sim\net_host3.txt,
# sim\net_join3.txt and sim\net_third3.txt, each in its own game folder on the test's own /24 of
# the loopback (the scripts' 127.0.0.x replaced, so runs at the same time do not meet). Four
# turns of moves, creations on the server and on request, attacks and ends of turn; after every
# turn the three write the shared state, which must be equal. Three such games at once, each on
# a /24 of its own: one as the scripts stand; one with loss, duplication, reordering and delay
# injected into what each process sends; and one whose host's process is ended (by its pid) at
# the start of turn 2, where the second computer becomes the server and the two survivors play
# two more turns with equal states (sim\net_join3k.txt and sim\net_third3k.txt). Every process
# has a wall-clock limit and every await a timeout.
#
# With a third argument "netns" the three computers are network namespaces instead, joined by a
# bridge in a hub namespace that this test makes (in new user, network and mount namespaces, so
# nothing of it outlives the test and nothing leaves it), on 198.18.0.1-3/15, each kvz-sim bound
# to the any address with no KVZ_NET_* setting and no discovery list: the third computer's
# broadcast discovery finds the host, the game runs on the fixed ports, and once more with loss
# and delay on the links by tc netem. Skipped (status 77) when no namespaces can be made;
# the netem run is skipped, with tc's reason, where the kernel has no netem.
# With a third argument "loss30" the three play on the loopback only once, losing 30 % of what
# each sends, with 5 % doubled, 10 % held back and delays of up to 300 ms, every await of the
# scripts given four times its time (the mission start alone takes about a minute then). No one
# datagram is lost more than three times: the game ends a connection whose datagram stays
# unacknowledged after ten sends, and at 30 % loss each way (a send and its acknowledgement both
# through about half the time) that befalls about one datagram in a thousand, so an unlimited
# run would end a connection in some runs and not in others.
# With a third argument "stray" the three play on the loopback once, after a stranger's lone
# requests to join (never answered) from eight ports of an address took net id 0 before the
# second computer joined: the scripts' start table seats the computers in the order they joined.
# With a third argument "alone" the third computer's program stalls for 14 s after turn 1: the
# others go on without it, and it tells its player whom it lost ("message ..." and net.log).
# With a third argument "resent", "ownsafeid", "race", "hostload" or "joinload" a host change is
# attacked or under way with creations (below), in as many games as the fourth argument says (1
# unless given), three at a time.
# Usage: kvz_sim_net3_test.sh PATH_TO_MKDEMO PATH_TO_KVZ_SIM [netns|loss30|stray|alone|resent|ownsafeid|race|hostload|joinload [RUNS]]
set -euo pipefail
mkdemo=$1
sim=$2
mode=${3:-loopback}
if [ "$mode" = netns ] && [ "${KVZ_NETNS_HUB:-}" != 1 ]; then
  if ! command -v unshare > /dev/null || ! command -v ip > /dev/null; then
    echo "kvz_sim_net3_test: unshare or ip missing: skipped"
    exit 77
  fi
  # Root makes the namespaces as it is; others in a user namespace of their own.
  flags=(-n -m --propagation private)
  [ "$(id -u)" = 0 ] || flags=(-r "${flags[@]}")
  if ! unshare "${flags[@]}" true 2> /dev/null; then
    echo "kvz_sim_net3_test: no network namespaces can be made here: skipped"
    exit 77
  fi
  export KVZ_NETNS_HUB=1
  exec timeout 400 unshare "${flags[@]}" bash "$0" "$@"
fi
for variable in $(compgen -e | grep '^KVZ_NET_' || true); do unset "$variable"; done
# shellcheck source=kvz_sim_net_folders.sh
source "$(dirname "$0")/kvz_sim_net_folders.sh"
net_folders join third
if [ "$mode" = netns ]; then
  # The hub: a bridge, and a namespace per computer linked to it, with a route for broadcasts.
  net=198.18.0
  mount -t tmpfs kvz-netns /run
  mkdir -p /run/netns
  ip link set lo up
  ip link add hub type bridge
  ip link set hub up
  for k in 1 2 3; do
    ip netns add "computer$k"
    ip link add "link$k" type veth peer name eth0 netns "computer$k"
    ip link set "link$k" master hub up
    ip netns exec "computer$k" ip addr add "$net.$k/15" dev eth0
    ip netns exec "computer$k" ip link set eth0 up
    ip netns exec "computer$k" ip link set lo up
    ip netns exec "computer$k" ip route add default dev eth0
  done
else
  net_pick 1
  net=$net_base.$net_octet
fi
sides=(host join third)
# The scripts of the three computers in $work, on $net (the scripts' 127.0.0.x replaced).
address_scripts() {
  local side script
  for side in "${sides[@]}"; do
    for script in "$work/$side"/sim/net_*3*.txt; do
      sed -i -e "s/127\.0\.0\./$net./g" "$script"
      if [ "$mode" = loss30 ]; then
        # Four times the time of every await (its last word, after the event's own words).
        perl -pi -e 'my @w = split; my %n = (players => 1, turn => 1, left => 1, chat => 2);
          if (@w >= 4 && $w[0] eq "net" && $w[1] eq "await" && @w == 3 + ($n{$w[2]} // 0) + 1) {
            $w[-1] *= 4; $_ = join(" ", @w) . "\n" }' "$script"
      fi
    done
  done
}
case $mode in netns | loss30) address_scripts ;; esac
[ "$mode" = loss30 ] && net_limit=800

# One computer in the background: SIDE SCRIPT ADDRESS-SUFFIX OPTIONS..., its old dumps removed.
start() {
  local side=$1 script=$2 k=$3
  shift 3
  rm -f "$work/$side"/turn*.txt "$work/$side/logs/net.log"
  net_start "$side" "$k" "sim\\$script" "$@"
}

# The three computers, the second joining before the third, since the order of joining gives
# the game player numbers the scripts name. "faults" injects faults into what every computer
# sends; "kill" ends the host's process at the start of turn 2; "netem" plays in the namespaces
# without the discovery.
play() {
  local kind=${1:-} suffix="" k
  local -a options=(host join third)
  for k in 1 2 3; do
    options[k - 1]=""
    [ "$kind" = faults ] && options[k - 1]="--net-faults seed=1$k,loss=0.1,dup=0.05,reorder=0.1,delay=0-50"
    [ "$kind" = loss30 ] && options[k - 1]="--net-faults seed=3$k,loss=0.3,dup=0.05,reorder=0.1,delay=0-300,losslimit=3"
  done
  [ "$kind" = kill ] && suffix=k
  pids=()
  # shellcheck disable=SC2086
  start host net_host3.txt 1 ${options[0]}
  net_await_host "${pids[0]}"
  if [ "$kind" = stray ]; then
    # A stranger's lone requests to join from ports of an address that never answers, before the
    # second computer joins: the host acknowledges them under net id 0 and forgets them ten
    # seconds later, meanwhile the second computer and the third get net ids 1 and 2.
    cp -r "$work/host" "$work/other"
    for ((i = 0; i < 8; ++i)); do
      printf 'net spoof %s.1:3000 -1 7 1 1 connect Stranger\nnet wait 100\n' "$net"
    done > "$work/other/sim/stray.txt"
    timeout 60 "$sim" "$work/other" 'sim\stray.txt' --bind "$net.9" > "$work/other.out" 2>&1 ||
      net_fail "the stranger's requests were not sent"
    net_await_line "$work/host/logs/net.log" "Net: Send connection acknowledge to client (NetID == 0)" "${pids[0]}" ||
      net_fail "the host did not answer the stranger"
  fi
  # shellcheck disable=SC2086
  if [ "$mode" = netns ] && [ "$kind" != netem ]; then
    # Broadcast discovery from the third computer's namespace finds the host, once it listens
    # (its start takes a while in a slow build: asked again, 20 times at most).
    printf 'net discover\n' > "$work/third/sim/discover.txt"
    local found=0 attempt
    for ((attempt = 0; attempt < 20 && found == 0; ++attempt)); do
      sleep 1
      ip netns exec computer3 timeout 30 "$sim" "$work/third" 'sim\discover.txt' --bind 0.0.0.0 > "$work/third.out" \
        2> "$work/third.err" || net_fail "discovery failed"
      grep -qx "server Host $net.1 0" "$work/third.out" && found=1
    done
    [ "$found" = 1 ] || net_fail "discovery did not find the host"
  fi
  # shellcheck disable=SC2086
  start join "net_join3$suffix.txt" 2 ${options[1]}
  net_await_line "$work/host.out" "reached players 2" "${pids[0]}" || net_fail "the second computer did not join"
  # shellcheck disable=SC2086
  start third "net_third3$suffix.txt" 3 ${options[2]}
  if [ "$kind" = kill ]; then
    net_await_line "$work/join.out" "reached chat dumped1 2" "${pids[1]}" || net_fail "turn 1 did not end"
    net_await_line "$work/third.out" "reached chat dumped1 2" "${pids[2]}" || net_fail "turn 1 did not end"
    # A stranger's requests from the third computer's address throughout the host change: they
    # flow before the host's process ends, since a program's start can take longer on a busy
    # machine than the survivors take to find the host gone and gather under the new server.
    if [ "$mode" = race ]; then
      timeout "${net_limit:-150}" "$sim" "$work/other" 'sim\race.txt' --bind "$net.3" > "$work/other.out" 2>&1 &
      pids+=($!)
      net_await_line "$work/other.out" "spoofed 3 datagrams of type 0 from net id 1" "${pids[3]}" ||
        net_fail "the stranger sent no requests to join"
    fi
    # The host's own process (timeout's child).
    kill -9 "$(pgrep -P "${pids[0]}")"
    [ "$mode" = joinload ] && : > "$work/join/killed"
    if [ "$mode" = race ]; then
      # The flood ends once the survivors' session is ready again.
      net_await_line "$work/join.out" "reached session" "${pids[1]}" ||
        net_fail "the second computer's session did not start again"
      net_await_line "$work/third.out" "reached session" "${pids[2]}" ||
        net_fail "the third computer's session did not start again"
      kill "${pids[3]}" 2> /dev/null || true
    fi
  fi
  local statuses="" status pid
  for pid in "${pids[@]:0:3}"; do
    status=0
    # (Quietly: the shell would report the host's process that the kill ended.)
    wait "$pid" 2> /dev/null || status=$?
    statuses="$statuses $status"
  done
  for pid in "${pids[@]:3}"; do kill "$pid" 2> /dev/null || true; done
  pids=()
  if [ "$kind" = kill ]; then
    [ "$statuses" = " 137 0 0" ] || net_fail "statuses$statuses"
  else
    [ "$statuses" = " 0 0 0" ] || net_fail "statuses$statuses"
  fi
}

# The dumps after turns FIRST..LAST of the computers named are equal, but for the turn counter
# of the first line: the game counts the turns of a computer's own alliance, so in alliance 0's
# turn its computers are one turn ahead of alliance 1's.
compare() {
  local first=$1 last=$2 t side counter alliance
  shift 2
  for ((t = first; t <= last; ++t)); do
    for side in "$@"; do
      [ -s "$work/$side/turn$t.txt" ] || net_fail "$side wrote no dump after turn $t"
      diff -u <(tail -n +2 "$work/$1/turn$t.txt") <(tail -n +2 "$work/$side/turn$t.txt") ||
        net_fail "$1 and $side differ after turn $t"
      # An id names one entity: a creation carried out twice would show it twice.
      [ -z "$(tail -n +2 "$work/$side/turn$t.txt" | cut -d' ' -f1 | sort | uniq -d)" ] ||
        net_fail "$side has an entity twice after turn $t"
      # After turn t turn t + 1 runs, alliance 0's when t is even.
      alliance=$((t % 2))
      if [ "$side" = join ]; then counter=$(((t + 1) / 2)); else counter=$(((t + 2) / 2)); fi
      head -n 1 "$work/$side/turn$t.txt" | grep -qx "turn $counter alliance $alliance paused 0" ||
        net_fail "$side: $(head -n 1 "$work/$side/turn$t.txt") after turn $t"
    done
  done
}

# What the scripts did: player 0's tank went 64 units east, player 2's 32 west, player 1's first
# and second 32 east; the new tanks of players 0, 1 and 2 stand where they were asked for, and
# player 1's third tank took the attacks of turn 3.
check_moves() {
  local state=$1
  grep -Eq '^0x00000003 owner 0 type [0-9]+ x -141(3[5-9]|4[0-9]) z -142(0[0-9]|1[0-2]) ' "$state" || net_fail "player 0's tank"
  grep -Eq '^0x20000003 owner 2 type [0-9]+ x -121(1[5-9]|2[0-9]|3[0-2]) z -142(0[0-9]|1[0-2]) ' "$state" || net_fail "player 2's tank"
  grep -Eq '^0x10000003 owner 1 type [0-9]+ x -131(4[5-9]|5[0-9]) z -142(0[0-9]|1[0-2]) ' "$state" || net_fail "player 1's tank"
  grep -Eq '^0x[0-9a-f]{8} owner 0 type [0-9]+ x -131(4[5-9]|5[0-5]) z -139(3[5-9]|4[0-5]) ' "$state" || net_fail "player 0's new tank"
  grep -Eq '^0x2[0-9a-f]{7} owner 2 type [0-9]+ x -131(0[5-9]|1[0-5]) z -139(5[5-9]|6[0-5]) ' "$state" || net_fail "player 2's new tank"
  grep -Eq '^0x10000004 owner 1 type [0-9]+ x -131(4[5-9]|5[0-5]) z -141(3[7-9]|4[0-7]) ' "$state" || net_fail "player 1's second tank"
  grep -Eq '^0x1[0-9a-f]{7} owner 1 type [0-9]+ x -1(309[5-9]|310[0-5]) z -1(399[5-9]|400[0-5]) facing 4 ' "$state" || net_fail "player 1's new tank"
  grep -Eq '^0x10000005 owner 1 .* health ([1-9][0-9]?|[1-3][0-9]{2}) ' "$state" || net_fail "player 1's attacked tank"
}

if [ "$mode" = netns ]; then
  play
  compare 1 4 host join third
  check_moves "$work/host/turn4.txt"
  echo "three namespaces: ok"
  # Loss and delay on every link of the hub.
  # Where the kernel has no netem queueing discipline (sch_netem, CONFIG_NET_SCH_NETEM) tc says
  # so and the run is skipped: a module cannot be loaded from inside the test's namespaces.
  netem=1 error="" out=""
  for k in 1 2 3; do
    out=$(tc qdisc add dev "link$k" root netem loss 5% delay 20ms 2>&1) || { netem=0; error=$out; }
  done
  if [ "$netem" = 0 ]; then
    echo "three namespaces with netem: skipped, the kernel has no tc netem here (tc: ${error//$'\n'/ })"
    exit 0
  fi
  play netem
  compare 1 4 host join third
  check_moves "$work/host/turn4.txt"
  echo "three namespaces with netem: ok"
  exit 0
fi

# A host change attacked or under way with creations: RUNS games, three at a time (each on a /24
# of its own), whose host's process is ended at the start of turn 2 as in the game "kill" below; the
# two survivors' dumps of turns 2-4 must be equal.
#   resent    right after the change the third computer's program sends the new server creations
#             no server announced, as the old server's announcements sent again: for the dead
#             host's player and for the new server's own (and one to every player);
#   ownsafeid right after the change the third computer sends the new server a creation and a
#             destruction as the old server's announcements sent again, under SafeIDs of the new
#             server's own: it refuses both and passes neither on;
#   race      from the third computer's address, on ever new ports, requests to join in its name
#             flood the new server throughout the change: the third computer still comes back;
#   hostload  the host ends its first turn late and makes four tanks at the moment its process
#             is ended;
#   joinload  the second computer, the new server to be, asks for two tanks as the host's process
#             is ended and for two more right after: each stands once on both survivors.
if [ "$mode" = resent ] || [ "$mode" = race ] || [ "$mode" = hostload ] || [ "$mode" = ownsafeid ] ||
  [ "$mode" = joinload ]; then
  runs=${4:-1}
  hostchange_game() {
    address_scripts
    case $mode in
      resent)
        sed -i '/^net await session 60$/a net forge 200 resent create DemoPanzer 0 -13000 -13900\
net forge 200 resent create DemoPanzer 1 -13050 -13850\
net forge 1000 resent create DemoPanzer 2 -12950 -13850' "$work/third/sim/net_third3k.txt"
        ;;
      ownsafeid)
        # Right after the change the third computer sends the new server a creation and a
        # destruction as the old server's announcements sent again, under the SafeIDs of two
        # chat lines the new server's program sent to all before the change: the third computer
        # holds them, the new server never received them back.
        sed -i '/^net await session 60$/a net forge 200 safeid chat 1 calm1 resent create DemoPanzer 2 -12950 -13850\
net forge 200 safeid chat 1 dumped1 resent destroy 0x00000003' "$work/third/sim/net_third3k.txt"
        ;;
      joinload)
        # The second computer, the new server to be, asks for two tanks as the host's process is
        # ended and for two more once it is: the old server announces the first two, or some of
        # them to some computers, and dies; the new server carries out the others itself once
        # its session is ready. Each lands once on both survivors, under its request's SafeID.
        sed -i '/^net await chat dumped1 2 60$/a unit j1 DemoPanzer 1 -13300 -13860 2\
unit j2 DemoPanzer 1 -13250 -13860 2\
net await file killed 60\
unit j3 DemoPanzer 1 -13200 -13860 2\
unit j4 DemoPanzer 1 -13050 -13860 2' "$work/join/sim/net_join3k.txt"
        ;;
      hostload)
        # The host ends its first turn 15 s late, so that the survivors send the old server's
        # announcements again about 30 s after the mission's first creations (the headquarters'
        # drones), when the driver forgets what it received.
        sed -i -e '0,/^net endturn$/s//run 15\nnet endturn/' -e '/^net await chat dumped1 2 60$/a unit c1 DemoPanzer 0 -14200 -14000 2\
unit c2 DemoPanzer 0 -14150 -14000 2\
unit c3 DemoPanzer 0 -14100 -14000 2\
unit c4 DemoPanzer 0 -14050 -14000 2' "$work/host/sim/net_host3.txt"
        ;;
      race)
        # The third computer had net id 1 (the second to join); the new server listens at the
        # second computer's address. A new port for every three requests, every 10 ms (the new
        # server gathers its players within a few of its 20 ms frames), from before the host's
        # process ends until the survivors' session is ready (at most two minutes).
        cp -r "$work/host" "$work/other"
        for ((i = 0; i < 12000; ++i)); do
          printf 'net spoof %s.2:3000 1 7 1 3 connect Third\nnet wait 10\n' "$net"
        done > "$work/other/sim/race.txt"
        ;;
    esac
    # In a race the flood must meet the new server's few frames of gathering; a game in which it
    # came too early or too late (on a busy machine the stranger's program can stall through
    # them) is checked as any other and played again, three games at most.
    local attempt
    for ((attempt = 1; ; ++attempt)); do
      sides=(host join third)
      play kill
      compare 1 1 host join third
      sides=(join third)
      compare 2 4 join third
      # The survivors' copies for the new server alone are its own game's, which its relay does
      # not count among those it dropped.
      ! grep -q 'addressed to some players only' "$work/join/logs/net.log" ||
        net_fail "the new server's relay logged a copy for it alone as dropped"
      case $mode in
        ownsafeid)
          # Both forgeries went out under the new server's SafeIDs and were refused there.
          [ "$(grep -c '^forged type [0-9]* to 200 with SafeID [0-9]*$' "$work/third.out")" = 2 ] ||
            net_fail "the third computer did not send both forgeries"
          [ "$(grep -c 'dropped: announcement sent again with SafeID == [0-9]*: this computer sent a message of type' \
            "$work/join/logs/net.log")" = 2 ] || net_fail "the new server did not refuse both forgeries"
          ! grep -q 'GS: pass on the announcement sent again' "$work/join/logs/net.log" ||
            net_fail "the new server passed on a forgery"
          grep -q '^0x00000003 ' "$work/join/turn4.txt" || net_fail "the forged destruction was carried out"
          grep '^forged type' "$work/third.out"
          grep -o 'GS: message of type [0-9]* from player 2 dropped: announcement sent again.*' "$work/join/logs/net.log"
          ;;
        joinload)
          local x
          for x in -13300 -13250 -13200 -13050; do
            # (A creation stands within a few units of where it was asked for.)
            [ "$(awk -v x="$x" '$2 == "owner" && $3 == 1 && $7 - x <= 5 && x - $7 <= 5 && $9 >= -13865 && $9 <= -13855' \
              "$work/join/turn4.txt" | wc -l)" = 1 ] ||
              net_fail "the second computer's tank at $x is not there once:" "$(grep ' owner 1 ' "$work/join/turn4.txt")"
          done
          local itself
          itself=$(grep -c 'GS: carry out the own request of type 6 ' "$work/join/logs/net.log" || true)
          [ "$itself" -ge 2 ] || net_fail "the new server carried out $itself of its own creation requests itself, not 2 or more"
          echo "joinload: the new server carried out $itself of its own creation requests itself, dropped $(grep -c \
            'GS: message of type [0-9]* with SafeID == [0-9]* carried out already' "$work/join/logs/net.log" || true) copies"
          ;;
      esac
      [ "$mode" = race ] || break
      # The flood reached the new server while it gathered the players, until its session was
      # ready: it answered requests besides the third computer's own, or refused some from the
      # third computer's address (the first refusal from an address in a second is logged; the
      # third computer's own requests are none of them).
      reached=$(sed -n '/NDRV: New server listening!/,/Call SendAllSavedMsg()/p' "$work/join/logs/net.log" |
        grep -c -e 'Net: Send connection acknowledge' -e "Net: Dropped connection request from $net.3:" || true)
      [ "$reached" -ge 2 ] && break
      ((attempt < 3)) || net_fail "the requests reached no new server in three games (only $reached answered or refused)"
      echo "the requests reached no new server (only $reached answered or refused): the game is played again"
    done
    echo "host lost ($mode): ok"
  }
  # Three games at a time, as the three of the loopback below: ten computers loading the mission
  # at once, in a sanitizer build on two cores, took minutes before the first turn.
  net_parts=3
  net_at_once hostchange_game $(seq -f "run%g" 1 "$runs")
  exit 0
fi

if [ "$mode" = stray ]; then
  address_scripts
  play stray
  compare 1 4 host join third
  check_moves "$work/host/turn4.txt"
  # The start table's entries of setup numbers 1 and 2 seated the second and the third computer.
  for side in host join third; do
    grep -qxF 'GS: start table entry 1 of setup number 1 seats setup number 2' "$work/$side/logs/net.log" &&
      grep -qxF 'GS: start table entry 2 of setup number 2 seats setup number 3' "$work/$side/logs/net.log" ||
      net_fail "$side did not seat the players in the order of their net ids"
  done
  grep -F 'Net: Send connection acknowledge to client' "$work/host/logs/net.log"
  echo "three computers after a stranger's requests: ok"
  exit 0
fi

if [ "$mode" = alone ]; then
  # Turn 1 as ever; then the third computer's program stalls 14 s (SIGSTOP, SIGCONT): the others
  # drop it after ten seconds of silence and go on, and it finds nobody when it runs again, makes
  # itself the server of a session with itself alone and tells its player whom it lost.
  address_scripts
  for side in host join third; do
    script=$work/$side/sim/net_${side}3.txt
    sed -i '/^net await chat dumped1 2 60$/q' "$script"
    if [ "$side" = third ]; then
      printf 'net await left 0 90\nnet await session 60\nrun 2\n' >> "$script"
    else
      printf 'net await left 2 60\nrun 2\n' >> "$script"
    fi
  done
  pids=()
  start host net_host3.txt 1
  net_await_host "${pids[0]}"
  start join net_join3.txt 2
  net_await_line "$work/host.out" "reached players 2" "${pids[0]}" || net_fail "the second computer did not join"
  start third net_third3.txt 3
  for k in 0 1 2; do
    net_await_line "$work/${sides[k]}.out" "reached chat dumped1 2" "${pids[k]}" || net_fail "turn 1 did not end"
  done
  third=$(pgrep -P "${pids[2]}")
  kill -STOP "$third"
  net_await_line "$work/host.out" "reached left 2" "${pids[0]}" || net_fail "the host did not drop the third computer"
  net_await_line "$work/join.out" "reached left 2" "${pids[1]}" || net_fail "the second computer did not drop the third"
  sleep 2
  kill -CONT "$third"
  net_statuses
  [ "$statuses" = " 0 0 0" ] || net_fail "statuses$statuses"
  compare 1 1 host join third
  grep -qx 'message The connection with Host, Guest is lost' "$work/third.out" ||
    net_fail "the third computer's player was not told whom he lost"
  grep -qxF 'GS: Says : The connection with Host, Guest is lost' "$work/third/logs/net.log" ||
    net_fail "the third computer's net.log does not say whom it lost"
  ! grep -qx 'message The connection with  is lost' "$work/third.out" || net_fail "a lost connection of no name was shown"
  grep -F -e 'Net: No other players connected to server' -e 'GS: Says :' "$work/third/logs/net.log"
  grep '^message ' "$work/third.out"
  echo "a computer left alone: ok"
  exit 0
fi

if [ "$mode" = loss30 ]; then
  play loss30
  compare 1 4 host join third
  check_moves "$work/host/turn4.txt"
  echo "three computers at 30 % loss: ok"
  exit 0
fi

# One game of the loopback: KIND plain, faults or kill.
game() {
  case $1 in
    plain)
      play
      compare 1 4 host join third
      check_moves "$work/host/turn4.txt"
      echo "three computers: ok"
      ;;
    faults)
      play faults
      compare 1 4 host join third
      check_moves "$work/host/turn4.txt"
      echo "three computers with faults: ok"
      ;;
    kill)
      play kill
      compare 1 1 host join third
      sides=(join third)
      compare 2 4 join third
      ! grep -q 'addressed to some players only' "$work/join/logs/net.log" ||
        net_fail "the new server's relay logged a copy for it alone as dropped"
      for line in 'NDRV: New server listening!' 'Call SendAllSavedMsg()' 'End of posible lost data resending'; do
        grep -qxF "$line" "$work/join/logs/net.log" || net_fail "the new server's net.log has no \"$line\""
      done
      echo "host lost: ok"
      ;;
  esac
}

# The three games at once, each in folders of its own and on a /24 of its own: each spends its
# time waiting on the game's clock (the tanks' moves, the turn changes, the resends under faults,
# the lost host's silence), not on the processor, so one after the other they took three times as
# long.
loopback_game() {
  address_scripts
  game "$1"
}
net_at_once loopback_game plain faults kill
